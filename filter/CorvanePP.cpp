#include "CorvanePP.h"

#include <algorithm>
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
  // Narrow text is read straight into the scan's room, where it is searched
  // uncopied; wide text is converted first, so it goes through our buffer,
  // behind the byte it may carry.
  BYTE* data = m_bWideText ? m_readBuffer + 1
                           : reinterpret_cast<BYTE*>(m_scan.Room(kBlockSize + 2));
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

  const char* text = reinterpret_cast<const char*>(chunk);
  size_t textLength = 0;
  if (m_bWideText) {
    if (length % 2 != 0) {
      m_bCarryPending = true;
      m_chCarried = chunk[length - 1];
      --length;
    }
    chunk[length] = 0;
    chunk[length + 1] = 0;
    const HRESULT converted = ConvertWideChunk(chunk, length / 2, textLength);
    if (FAILED(converted)) return converted;
    text = m_converted.data();
  } else {
    chunk[length] = 0;
    textLength = TextLength(text, length);
  }

  if (m_scan.Scan(text, textLength) == CChunkScan::EVerdict::kClean) {
    // Text that opens a block goes on in the buffer it was searched in.
    size_t begin = 0, end = 0;
    if (!m_scan.SwapWindow(m_passed, begin, end)) {
      m_pQueue->Write(text, textLength);
    } else if (!m_pQueue->Pass(m_passed, begin, end)) {
      m_pQueue->Write(m_passed.data() + begin, end - begin);
    }
  } else {
    m_pQueue->Write(m_scan.BlockPage().Page());
    m_pQueue->Finish();
  }
  return S_OK;
}

size_t CCorvanePP::TextLength(const char* text, size_t length) {
  const void* nul = std::memchr(text, 0, length);
  return nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : length;
}

HRESULT CCorvanePP::ConvertWideChunk(const BYTE* chunk, size_t unitCount, size_t& textLength) {
  textLength = 0;
  // The chunk need not be aligned for WCHAR: the units are copied out first,
  // into buffers that keep their size from chunk to chunk.
  if (m_units.size() < unitCount) m_units.resize(unitCount);
  WCHAR* units = m_units.data();
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  for (size_t i = 0; i < unitCount; ++i) {
    units[i] = static_cast<WCHAR>(chunk[2 * i] | (chunk[2 * i + 1] << 8));
  }
#else
  if (unitCount > 0) std::memcpy(units, chunk, unitCount * sizeof(WCHAR));
#endif
  const size_t n = static_cast<size_t>(std::find(units, units + unitCount, WCHAR(0)) - units);
  if (n == 0) return S_OK;
  // Room for two bytes a unit, as the text and its terminator had before.
  const size_t room = 2 * n + 1;
  if (m_converted.size() < room) m_converted.resize(room);
  const int written = WideCharToMultiByte(CP_ACP, 0, units, static_cast<int>(n), &m_converted[0],
                                          static_cast<int>(room), nullptr, nullptr);
  if (written <= 0) {
    // Out of memory is not a text that cannot be converted.
    return GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? E_OUTOFMEMORY : S_OK;
  }
  textLength = TextLength(m_converted.data(), static_cast<size_t>(written));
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
