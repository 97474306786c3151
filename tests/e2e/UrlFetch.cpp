// Downloads URLs the way a browser's download machinery does: an asynchronous
// BindToStorage for IStream in pull mode, pumping messages until the binding
// stops. Only this kind of bind hands the caller what a MIME filter delivers.
//
//   e2e_fetch [--read-size N] [--stall-seconds S] URL FILE [URL FILE ...]
//
// All downloads run one after the other on one thread, in one process, so a
// filter library loaded by the first stays loaded for the rest. The bytes each
// stream delivers go to FILE; one line per download goes to standard output.
#include <windows.h>
#include <objbase.h>
#include <urlmon.h>

#include "ComRef.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

class CFetch : public IBindStatusCallback {
 public:
  explicit CFetch(ULONG readSize) : m_readSize(readSize) {}

  bool Done() const { return m_bStopped; }
  HRESULT StopResult() const { return m_hrStop; }
  HRESULT LastRead() const { return m_hrLastRead; }
  bool SawEnd() const { return m_bSawEnd; }
  const std::vector<char>& Bytes() const { return m_bytes; }
  ULONG Reads() const { return m_reads; }
  ULONG LateBytes() const { return m_lateBytes; }
  IBinding* Binding() const { return m_binding.Get(); }

  // IUnknown: lives on the stack of main, so the count is informational.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback)) {
      *ppv = static_cast<IBindStatusCallback*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }

  // IBindStatusCallback
  HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding* binding) override {
    m_binding.Reset(binding);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT hr, LPCWSTR) override {
    // A pulled stream may still hold what the last notification announced.
    if (m_stream.Get() != nullptr && !m_bSawEnd) {
      const size_t before = m_bytes.size();
      Drain();
      m_lateBytes = static_cast<ULONG>(m_bytes.size() - before);
    }
    m_hrStop = hr;
    m_bStopped = true;
    m_stream.Reset();
    m_binding.Reset();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD* grfBINDF, BINDINFO* info) override {
    *grfBINDF = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_PULLDATA |
                BINDF_GETNEWESTVERSION;
    const ULONG size = info->cbSize;
    ZeroMemory(info, size);
    info->cbSize = size;
    info->dwBindVerb = BINDVERB_GET;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM* medium) override {
    if (m_stream.Get() == nullptr && medium != nullptr && medium->tymed == TYMED_ISTREAM) {
      m_stream.Reset(medium->pstm);
    }
    if (m_stream.Get() != nullptr && !m_bSawEnd) Drain();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

 private:
  // Pull mode: read until the stream has nothing more for now (E_PENDING) or
  // ever (S_FALSE); the next notification says when to come back.
  void Drain() {
    std::vector<char> buffer(m_readSize);
    for (;;) {
      ULONG got = 0;
      HRESULT hr = m_stream->Read(buffer.data(), m_readSize, &got);
      ++m_reads;
      if (got > m_readSize) got = m_readSize;
      m_bytes.insert(m_bytes.end(), buffer.data(), buffer.data() + got);
      m_hrLastRead = hr;
      if (hr == S_FALSE) m_bSawEnd = true;
      if (hr != S_OK) break;
    }
  }

  ULONG m_refs = 1;
  ULONG m_readSize;
  CComRef<IBinding> m_binding;
  CComRef<IStream> m_stream;
  std::vector<char> m_bytes;
  bool m_bStopped = false;
  bool m_bSawEnd = false;
  HRESULT m_hrStop = E_PENDING;
  HRESULT m_hrLastRead = S_OK;
  ULONG m_reads = 0;
  ULONG m_lateBytes = 0;
};

bool WriteAll(const wchar_t* path, const std::vector<char>& bytes) {
  FILE* f = _wfopen(path, L"wb");
  if (f == nullptr) return false;
  const bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

// One download; false when the binding failed or the file cannot be written.
// Pumps messages until the binding stops; false when limitMs pass first.
bool PumpUntilStopped(const CFetch& fetch, DWORD limitMs) {
  const ULONGLONG deadline = GetTickCount64() + limitMs;
  MSG msg;
  while (!fetch.Done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    while (!fetch.Done() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

bool Fetch(const wchar_t* url, const wchar_t* file, ULONG readSize, DWORD stallMs) {
  CFetch fetch(readSize);
  CComRef<IMoniker> moniker;
  CComRef<IBindCtx> context;
  HRESULT hr = CreateURLMonikerEx(nullptr, url, moniker.Out(), URL_MK_UNIFORM);
  if (SUCCEEDED(hr)) hr = CreateBindCtx(0, context.Out());
  if (SUCCEEDED(hr)) hr = RegisterBindStatusCallback(context.Get(), &fetch, nullptr, 0);
  if (FAILED(hr)) {
    wprintf(L"%ls setup-failed hr=0x%08lx\n", url, static_cast<unsigned long>(hr));
    return false;
  }
  CComRef<IStream> immediate;
  hr = moniker->BindToStorage(context.Get(), nullptr, IID_IStream,
                              reinterpret_cast<void**>(immediate.Out()));
  if (FAILED(hr)) {
    RevokeBindStatusCallback(context.Get(), &fetch);
    wprintf(L"%ls bind-failed hr=0x%08lx\n", url, static_cast<unsigned long>(hr));
    return false;
  }
  // A filter that answers E_PENDING while no further notification can come
  // would hold the download forever: give up after a while and say so.
  const bool stalled = !PumpUntilStopped(fetch, stallMs);
  if (stalled && fetch.Binding() != nullptr) {
    fetch.Binding()->Abort();
    PumpUntilStopped(fetch, 5000);
  }
  RevokeBindStatusCallback(context.Get(), &fetch);
  const bool written = WriteAll(file, fetch.Bytes());
  wprintf(L"%ls stop=0x%08lx last-read=0x%08lx end=%d reads=%lu bytes=%lu late=%lu%ls%ls\n", url,
          static_cast<unsigned long>(fetch.StopResult()),
          static_cast<unsigned long>(fetch.LastRead()), fetch.SawEnd() ? 1 : 0,
          fetch.Reads(), static_cast<unsigned long>(fetch.Bytes().size()), fetch.LateBytes(),
          written ? L"" : L" write-failed", stalled ? L" STALLED" : L"");
  fflush(stdout);
  return !stalled && fetch.Done() && SUCCEEDED(fetch.StopResult()) && written;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  ULONG readSize = 1000;
  DWORD stallMs = 20000;
  int first = 1;
  while (argc - first > 2 && wcsncmp(argv[first], L"--", 2) == 0) {
    const ULONG value = static_cast<ULONG>(wcstoul(argv[first + 1], nullptr, 10));
    if (wcscmp(argv[first], L"--read-size") == 0) readSize = value;
    else if (wcscmp(argv[first], L"--stall-seconds") == 0) stallMs = value * 1000;
    else readSize = 0;
    first += 2;
  }
  if (readSize == 0 || argc - first < 2 || (argc - first) % 2 != 0) {
    fwprintf(stderr, L"usage: e2e_fetch [--read-size N] [--stall-seconds S] URL FILE [URL FILE ...]\n");
    return 2;
  }
  if (FAILED(CoInitialize(nullptr))) return 2;
  bool ok = true;
  for (int i = first; i + 1 < argc; i += 2) ok = Fetch(argv[i], argv[i + 1], readSize, stallMs) && ok;
  CoUninitialize();
  return ok ? 0 : 1;
}
