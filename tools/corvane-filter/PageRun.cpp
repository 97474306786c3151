#include "PageRun.h"

#include <cstdio>

#include "BlockPage.h"
#include "ComRef.h"
#include "FileSourceProtocol.h"
#include "PageOutput.h"

namespace {

// The consumer's sink: the driver needs none of the reports, only a partner.
class CConsumerSink : public IInternetProtocolSink {
 public:
  virtual ~CConsumerSink() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IInternetProtocolSink)) {
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IInternetProtocolSink*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
  HRESULT STDMETHODCALLTYPE Switch(PROTOCOLDATA*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReportProgress(ULONG, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReportData(DWORD, ULONG, ULONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReportResult(HRESULT, DWORD, LPCWSTR) override { return S_OK; }

 private:
  ULONG m_refs = 0;
};

std::string Hex(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  return code;
}

std::string Encoding(const std::string& first) {
  if (first.size() >= 2 && first[0] == '\xFF' && first[1] == '\xFE') return "UTF-16LE, marked";
  if (IsTextUnicode(first.data(), static_cast<int>(first.size() & ~size_t(1)), nullptr)) {
    return "UTF-16LE";
  }
  return "ANSI code page";
}

// The block page ends the output, perhaps followed by the trailing space.
bool FindBlockPage(const std::string& output, std::string& keyword) {
  size_t end = output.size();
  if (end > 0 && output[end - 1] == ' ') --end;
  CString named;
  if (!CBlockPage::EndsText(output.data(), end, named)) return false;
  keyword.assign(named.GetString(), static_cast<size_t>(named.GetLength()));
  return true;
}

}  // namespace

bool RunPage(IClassFactory* factory, CFileSourceProtocol& source, CPageOutput& output,
             const PageOptions& options, PageResult& result, std::string& error) {
  result = PageResult();
  CConsumerSink sink;
  CComRef<IInternetProtocol> filter;
  HRESULT hr = factory->CreateInstance(nullptr, IID_IInternetProtocol, filter.OutVoid());
  if (FAILED(hr)) {
    error = "cannot create a filter: " + Hex(hr);
    return false;
  }
  PROTOCOLFILTERDATA data = {sizeof(PROTOCOLFILTERDATA), nullptr, &source, nullptr, 0};
  hr = filter->Start(WSTR("file:"), &sink, nullptr, PI_FILTER_MODE | PI_FORCE_ASYNC,
                     reinterpret_cast<HANDLE_PTR>(&data));
  if (FAILED(hr)) {
    error = "the filter failed to start with " + Hex(hr);
    return false;
  }

  // Nothing that has come out is held back while the source waits for input.
  source.BeforeWait([&output] { output.Flush(); });
  int idleReads = 0;  // reads with nothing to show once the source has ended
  for (;;) {
    ULONG count = 0;
    hr = filter->Read(output.Reserve(options.consumerRead), options.consumerRead, &count);
    if (FAILED(hr) && hr != E_PENDING) break;
    output.Wrote(count);
    if (hr == S_FALSE || !output.Error().empty()) break;
    // Nothing ready: the filter waits for the source, so the next chunk comes.
    // The output keeps what comes from here on: the block page, if any, is
    // written while the filter works on that chunk.
    if (hr == E_PENDING && !source.Released()) {
      output.Keep();
      source.ReleaseChunk();
    }
    idleReads = (count == 0 && source.Ended()) ? idleReads + 1 : 0;
    if (idleReads > 2) {
      hr = E_UNEXPECTED;
      break;
    }
  }
  filter->Terminate(0);
  source.BeforeWait(nullptr);

  if (source.Failed()) {
    error = source.Failure();
    return false;
  }
  // A failed write stops the loop whatever the filter last answered.
  if (!output.Error().empty()) {
    error = output.Error();
    return false;
  }
  if (FAILED(hr)) {
    error = hr == E_UNEXPECTED && idleReads > 2 ? "the filter never ended the page"
                                                : "the filter failed with " + Hex(hr);
    return false;
  }
  // The filter stops reading at the chunk with the hit, so the chunks read
  // are the chunk of the hit.
  result.chunk = source.ChunksDelivered();
  result.encoding = Encoding(source.FirstChunk());
  result.blocked = FindBlockPage(output.Kept(), result.keyword);
  return true;
}
