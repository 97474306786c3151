#include "PageRun.h"

#include "BlockPage.h"
#include "ComRef.h"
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

// One filter object over source, read until the end or until the source
// pauses with nothing ready; what the consumer received goes to output.
HRESULT Drive(IClassFactory* factory, CFileSourceProtocol& source, const PageOptions& options,
              std::string& output) {
  CConsumerSink sink;
  CComRef<IInternetProtocol> filter;
  HRESULT hr = factory->CreateInstance(nullptr, IID_IInternetProtocol, filter.OutVoid());
  if (FAILED(hr)) return hr;

  PROTOCOLFILTERDATA data = {sizeof(PROTOCOLFILTERDATA), nullptr, &source, nullptr, 0};
  hr = filter->Start(WSTR("file:"), &sink, nullptr, PI_FILTER_MODE | PI_FORCE_ASYNC,
                     reinterpret_cast<HANDLE_PTR>(&data));
  if (FAILED(hr)) return hr;

  std::string buffer(options.consumerRead, '\0');
  int idleReads = 0;  // reads with nothing to show once the source has no more
  for (;;) {
    ULONG count = 0;
    hr = filter->Read(&buffer[0], options.consumerRead, &count);
    if (FAILED(hr) && hr != E_PENDING) break;
    output.append(buffer, 0, count);
    if (hr == S_FALSE) {
      hr = S_OK;
      break;
    }
    if (hr == E_PENDING && source.Paused()) {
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
  return hr;
}

// The first source chunk that holds the keyword: the smallest prefix of
// chunks after which the filter has ended the page with the block page.
int HitChunk(IClassFactory* factory, const std::string& page, const PageOptions& options,
             int chunks) {
  int low = 1, high = chunks;
  while (low < high) {
    const int mid = low + (high - low) / 2;
    CFileSourceProtocol source(page, options.sourceRead, options.endSeparately);
    source.PauseAfter(mid);
    std::string output, keyword;
    if (SUCCEEDED(Drive(factory, source, options, output)) && FindBlockPage(output, keyword)) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low;
}

}  // namespace

HRESULT RunPage(IClassFactory* factory, const std::string& page, const PageOptions& options,
                PageResult& result) {
  result = PageResult();
  CFileSourceProtocol source(page, options.sourceRead, options.endSeparately);
  HRESULT hr = Drive(factory, source, options, result.output);
  if (FAILED(hr)) return hr;

  result.chunk = source.ChunksDelivered();
  result.encoding = Encoding(page, options.sourceRead);
  result.blocked = FindBlockPage(result.output, result.keyword);
  // The filter reads the source to its end even after a hit, so the chunk of
  // the hit is found by replaying shorter prefixes of the page.
  if (result.blocked) result.chunk = HitChunk(factory, page, options, result.chunk);
  return S_OK;
}
