#include "PageRun.h"

#include "BlockPage.h"
#include "FileSourceProtocol.h"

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

// Holds one reference and lets it go on every path.
template <typename T>
class CRef {
 public:
  CRef() = default;
  ~CRef() {
    if (m_p != nullptr) m_p->Release();
  }
  CRef(const CRef&) = delete;
  CRef& operator=(const CRef&) = delete;
  T* operator->() const { return m_p; }
  T* Get() const { return m_p; }
  void** Out() { return reinterpret_cast<void**>(&m_p); }

 private:
  T* m_p = nullptr;
};

std::string Encoding(const std::string& page, ULONG sourceRead) {
  const std::string first = page.substr(0, sourceRead);
  if (first.size() >= 2 && first[0] == '\xFF' && first[1] == '\xFE') return "UTF-16LE, marked";
  if (IsTextUnicode(first.data(), static_cast<int>(first.size() & ~size_t(1)), nullptr)) {
    return "UTF-16LE";
  }
  return "ANSI code page";
}

// The block page ends the output (perhaps followed by the trailing space);
// the keyword stands between its head and tail.
bool FindBlockPage(const std::string& output, std::string& keyword) {
  const std::string head = BlockPageHead().GetString();
  const std::string tail = BlockPageTail().GetString();
  size_t end = output.size();
  if (end > 0 && output[end - 1] == ' ') --end;
  if (end < tail.size() || output.compare(end - tail.size(), tail.size(), tail) != 0) return false;
  const size_t tailAt = end - tail.size();
  const size_t headAt = output.rfind(head, tailAt);
  if (headAt == std::string::npos || headAt + head.size() > tailAt) return false;
  keyword = output.substr(headAt + head.size(), tailAt - headAt - head.size());
  return true;
}

}  // namespace

HRESULT RunPage(IClassFactory* factory, const std::string& page, const PageOptions& options,
                PageResult& result) {
  result = PageResult();
  CFileSourceProtocol source(page, options.sourceRead, options.endSeparately);
  CConsumerSink sink;

  CRef<IInternetProtocol> filter;
  HRESULT hr = factory->CreateInstance(nullptr, IID_IInternetProtocol, filter.Out());
  if (FAILED(hr)) return hr;

  PROTOCOLFILTERDATA data = {sizeof(PROTOCOLFILTERDATA), nullptr, &source, nullptr, 0};
  hr = filter->Start(WSTR("file:"), &sink, nullptr, PI_FILTER_MODE | PI_FORCE_ASYNC,
                     reinterpret_cast<HANDLE_PTR>(&data));
  if (FAILED(hr)) return hr;

  std::string buffer(options.consumerRead, '\0');
  int idleReads = 0;  // reads with nothing to show after the source has ended
  for (;;) {
    ULONG count = 0;
    hr = filter->Read(&buffer[0], options.consumerRead, &count);
    if (FAILED(hr) && hr != E_PENDING) break;
    result.output.append(buffer, 0, count);
    if (hr == S_FALSE) {
      hr = S_OK;
      break;
    }
    idleReads = (count == 0 && source.Exhausted()) ? idleReads + 1 : 0;
    if (idleReads > 2) {
      hr = E_UNEXPECTED;  // the filter never ends the stream
      break;
    }
  }
  filter->Terminate(0);
  if (FAILED(hr)) return hr;

  result.chunk = source.ChunksDelivered();
  result.encoding = Encoding(page, options.sourceRead);
  result.blocked = FindBlockPage(result.output, result.keyword);
  return S_OK;
}
