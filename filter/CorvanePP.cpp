#include "CorvanePP.h"

#include <cstring>
#include <new>
#include <string>

#include "Keywords.h"

CCorvanePP::CCorvanePP() : m_scan(g_keywordMatcher, g_keywords) {}

HRESULT CCorvanePP::InternalQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  IUnknown* face = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IInternetProtocol) ||
      IsEqualIID(riid, IID_IInternetProtocolRoot)) {
    face = static_cast<IInternetProtocol*>(this);
  } else if (IsEqualIID(riid, IID_IInternetProtocolSink)) {
    face = static_cast<IInternetProtocolSink*>(this);
  } else {
    return E_NOINTERFACE;
  }
  face->AddRef();
  *ppv = face;
  return S_OK;
}

// ---- IInternetProtocolRoot --------------------------------------------------

HRESULT CCorvanePP::Start(LPCWSTR /*szUrl*/, IInternetProtocolSink* pOIProtSink,
                          IInternetBindInfo* /*pOIBindInfo*/, DWORD grfPI, HANDLE_PTR dwReserved) {
  const HRESULT loaded = EnsureKeywordsLoaded();
  if (FAILED(loaded)) return loaded;
  m_bWideText = false;
  m_bCarryPending = false;
  if ((grfPI & PI_FILTER_MODE) == 0) return E_INVALIDARG;
  const PROTOCOLFILTERDATA* filterData = reinterpret_cast<const PROTOCOLFILTERDATA*>(dwReserved);
  if (filterData == nullptr || filterData->pProtocol == nullptr) return E_INVALIDARG;

  std::unique_ptr<CBlockQueue> queue;
  try {
    queue = std::make_unique<CBlockQueue>(kBlockSize);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }

  // A second Start begins a new page and lets go of what the first one held.
  m_pSource.Reset(filterData->pProtocol);
  m_pConsumerSink.Reset(pOIProtSink);
  m_pQueue = std::move(queue);
  m_scan.Restart();
  m_bFirstChunk = true;
  m_bSourceEnded = false;
  return S_OK;
}

HRESULT CCorvanePP::Continue(PROTOCOLDATA* pProtocolData) {
  return m_pSource ? m_pSource->Continue(pProtocolData) : E_FAIL;
}

HRESULT CCorvanePP::Abort(HRESULT hrReason, DWORD dwOptions) {
  return m_pSource ? m_pSource->Abort(hrReason, dwOptions) : E_FAIL;
}

HRESULT CCorvanePP::Terminate(DWORD dwOptions) {
  m_pConsumerSink.Reset();
  return m_pSource ? m_pSource->Terminate(dwOptions) : E_FAIL;
}

HRESULT CCorvanePP::Suspend() { return E_NOTIMPL; }

HRESULT CCorvanePP::Resume() { return E_NOTIMPL; }

// ---- IInternetProtocol ------------------------------------------------------

HRESULT CCorvanePP::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (m_pQueue == nullptr) return E_FAIL;  // not started
  try {
    // The source announces its data once; answering E_PENDING while it still
    // holds some would stall the download. So pull on while a read brought
    // bytes but nothing is ready yet: a block closes within a few chunks.
    while (!m_pQueue->IsFinished()) {
      ULONG delivered = 0;
      HRESULT hr = PullChunk(delivered);
      if (FAILED(hr) && hr != E_PENDING) return hr;
      if (hr != S_OK || delivered == 0 || m_pQueue->IsReadable()) break;
    }
    if (m_pQueue->IsFinished() && !m_bSourceEnded) DrainSource();
    if (m_pConsumerSink) {
      m_pConsumerSink->ReportProgress(BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, WSTR("text/html"));
    }
    return m_pQueue->Fetch(pv, cb, pcbRead);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CCorvanePP::PullChunk(ULONG& delivered) {
  BYTE* data = m_readBuffer + 1;
  // The carried odd byte stays carried until a read actually delivers bytes:
  // dropping it would misalign every later code unit of the page.
  const bool carried = m_bWideText && m_bCarryPending;
  if (carried) m_readBuffer[0] = m_chCarried;
  delivered = 0;
  const HRESULT hr = m_pSource->Read(data, kBlockSize, &delivered);
  if (FAILED(hr) && hr != E_PENDING) return hr;
  if (delivered > kBlockSize) delivered = kBlockSize;
  // Bytes that come with E_PENDING are page data all the same.
  if (delivered > 0) {
    BYTE* chunk = carried ? m_readBuffer : data;
    ULONG length = delivered + (carried ? 1 : 0);
    m_bCarryPending = false;
    if (m_bFirstChunk) {
      if (length >= 2 && chunk[0] == 0xFF && chunk[1] == 0xFE) {
        m_bWideText = true;
        chunk += 2;
        length -= 2;
      } else if (IsTextUnicode(chunk, static_cast<int>(length & ~1UL), nullptr)) {
        m_bWideText = true;
      }
      OnDataBegin();
      m_bFirstChunk = false;
    }
    const HRESULT filtered = FilterChunk(chunk, length);
    if (FAILED(filtered)) return filtered;
  }
  if (hr == S_FALSE) {
    m_bSourceEnded = true;
    OnDataEnd();
    m_pQueue->Finish();
  }
  return hr;
}

void CCorvanePP::DrainSource() {
  // After the block page nothing more of the page is used, but a source
  // completes its download (and reports its result, which ends the binding)
  // only once it has been read to its end. Read on and discard until it ends
  // or has nothing for now; its next ReportData brings the consumer back here.
  for (;;) {
    ULONG delivered = 0;
    const HRESULT hr = m_pSource->Read(m_readBuffer + 1, kBlockSize, &delivered);
    if (hr == S_FALSE) {
      m_bSourceEnded = true;
      return;
    }
    if (hr != S_OK || delivered == 0) return;
  }
}

HRESULT CCorvanePP::Seek(LARGE_INTEGER /*dlibMove*/, DWORD /*dwOrigin*/,
                         ULARGE_INTEGER* /*plibNewPosition*/) {
  return E_NOTIMPL;
}

HRESULT CCorvanePP::LockRequest(DWORD /*dwOptions*/) { return S_OK; }

HRESULT CCorvanePP::UnlockRequest() { return S_OK; }

// ---- The scan ---------------------------------------------------------------

void CCorvanePP::OnDataEnd() { m_pQueue->Write(" "); }

void CCorvanePP::OnDataBegin() { m_pQueue->Write(" "); }

HRESULT CCorvanePP::FilterChunk(BYTE* chunk, ULONG length) {
  if (chunk == nullptr) return E_INVALIDARG;
  if (m_pQueue == nullptr) return E_FAIL;

  std::string converted;
  const char* text = reinterpret_cast<const char*>(chunk);
  if (m_bWideText) {
    if (length % 2 != 0) {
      m_bCarryPending = true;
      m_chCarried = chunk[length - 1];
      --length;
    }
    chunk[length] = 0;
    chunk[length + 1] = 0;
    // The chunk need not be aligned for WCHAR: gather the units first.
    std::basic_string<WCHAR> units;
    units.reserve(length / 2 + 1);
    for (ULONG i = 0; i < length; i += 2) {
      WCHAR unit = static_cast<WCHAR>(chunk[i] | (chunk[i + 1] << 8));
      if (unit == 0) break;
      units.push_back(unit);
    }
    const size_t n = units.size();
    units.push_back(0);
    converted.assign(2 * n + 2, '\0');
    if (WideCharToMultiByte(CP_ACP, 0, units.data(), static_cast<int>(n + 1), &converted[0],
                            static_cast<int>(converted.size()), nullptr, nullptr) == 0) {
      // Out of memory is not a text that cannot be converted.
      if (GetLastError() == ERROR_NOT_ENOUGH_MEMORY) return E_OUTOFMEMORY;
      converted[0] = '\0';
    }
    text = converted.c_str();
  } else {
    chunk[length] = 0;
  }

  if (m_scan.Scan(text, std::strlen(text)) == CChunkScan::EVerdict::kClean) {
    m_pQueue->Write(text);
  } else {
    m_pQueue->Write(m_scan.BlockPage());
    m_pQueue->Finish();
  }
  return S_OK;
}

// ---- IInternetProtocolSink: every report of the source goes on unchanged ----

HRESULT CCorvanePP::Switch(PROTOCOLDATA* pProtocolData) {
  return m_pConsumerSink ? m_pConsumerSink->Switch(pProtocolData) : E_FAIL;
}

HRESULT CCorvanePP::ReportProgress(ULONG ulStatusCode, LPCWSTR szStatusText) {
  return m_pConsumerSink ? m_pConsumerSink->ReportProgress(ulStatusCode, szStatusText)
                                    : E_FAIL;
}

HRESULT CCorvanePP::ReportData(DWORD grfBSCF, ULONG ulProgress, ULONG ulProgressMax) {
  return m_pConsumerSink
             ? m_pConsumerSink->ReportData(grfBSCF, ulProgress, ulProgressMax)
             : E_FAIL;
}

HRESULT CCorvanePP::ReportResult(HRESULT hrResult, DWORD dwError, LPCWSTR szResult) {
  return m_pConsumerSink ? m_pConsumerSink->ReportResult(hrResult, dwError, szResult)
                                    : E_FAIL;
}
