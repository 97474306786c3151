// The MIME filter: sits between the source protocol that fetches a text/html
// resource and the consumer that renders it, scanning every chunk for keywords.
//
// IUnknown is left to the object wrappers of the module (plain or aggregated),
// which call InternalQueryInterface for the interface table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BlockQueue.h"
#include "ChunkScan.h"
#include "ComRef.h"
#include "Platform.h"

class CCorvanePP : public IInternetProtocol, public IInternetProtocolSink {
 public:
  static constexpr ULONG kBlockSize = 2048;

  CCorvanePP();
  virtual ~CCorvanePP() = default;
  CCorvanePP(const CCorvanePP&) = delete;
  CCorvanePP& operator=(const CCorvanePP&) = delete;

  // The interface table: IUnknown, IInternetProtocol and IInternetProtocolRoot
  // give the protocol face, IInternetProtocolSink the sink face. The face found
  // is AddRef'ed through its own (possibly delegating) IUnknown.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv);
  IUnknown* ProtocolFace() { return static_cast<IInternetProtocol*>(this); }

  // IInternetProtocolRoot
  HRESULT STDMETHODCALLTYPE Start(LPCWSTR szUrl, IInternetProtocolSink* pOIProtSink,
                                  IInternetBindInfo* pOIBindInfo, DWORD grfPI,
                                  HANDLE_PTR dwReserved) override;
  HRESULT STDMETHODCALLTYPE Continue(PROTOCOLDATA* pProtocolData) override;
  HRESULT STDMETHODCALLTYPE Abort(HRESULT hrReason, DWORD dwOptions) override;
  HRESULT STDMETHODCALLTYPE Terminate(DWORD dwOptions) override;
  HRESULT STDMETHODCALLTYPE Suspend() override;
  HRESULT STDMETHODCALLTYPE Resume() override;

  // IInternetProtocol
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                 ULARGE_INTEGER* plibNewPosition) override;
  HRESULT STDMETHODCALLTYPE LockRequest(DWORD dwOptions) override;
  HRESULT STDMETHODCALLTYPE UnlockRequest() override;

  // The filter's own operations, behind those of IInternetProtocol.
  virtual void OnDataEnd();
  virtual void OnDataBegin();
  // Converts a wide chunk to the ANSI code page, scans it and writes either its
  // text or, on the first hit, the block page. Writes two bytes past the end.
  virtual HRESULT FilterChunk(BYTE* chunk, ULONG length);

  // IInternetProtocolSink
  HRESULT STDMETHODCALLTYPE Switch(PROTOCOLDATA* pProtocolData) override;
  HRESULT STDMETHODCALLTYPE ReportProgress(ULONG ulStatusCode, LPCWSTR szStatusText) override;
  HRESULT STDMETHODCALLTYPE ReportData(DWORD grfBSCF, ULONG ulProgress,
                                       ULONG ulProgressMax) override;
  HRESULT STDMETHODCALLTYPE ReportResult(HRESULT hrResult, DWORD dwError,
                                         LPCWSTR szResult) override;

 protected:
  // One source read, scanned into the queue; returns the source's answer or
  // the scan's failure. delivered: the bytes the source handed over.
  HRESULT PullChunk(ULONG& delivered);
  // Reads and discards what the source still holds once the page has ended.
  void DrainSource();
  // The length of text up to its first NUL, at most length.
  static size_t TextLength(const char* text, size_t length);
  // Converts unitCount UTF-16LE code units, up to the first zero unit, into
  // m_converted; an inconvertible text is empty, running out of memory fails.
  HRESULT ConvertWideChunk(const BYTE* chunk, size_t unitCount, size_t& textLength);

  bool m_bFirstChunk = true;
  bool m_bSourceEnded = false;  // the source has answered S_FALSE
  bool m_bWideText = false;
  bool m_bCarryPending = false;
  BYTE m_chCarried = 0;
  CComRef<IInternetProtocolSink> m_pConsumerSink;
  CComRef<IInternetProtocol> m_pSource;
  std::unique_ptr<CBlockQueue> m_pQueue;
  CChunkScan m_scan;
  // One carried byte, a block of data and the two terminator bytes.
  BYTE m_readBuffer[1 + kBlockSize + 2];
  // Between the scan and the queue: the buffer of text handed on, and the
  // spent one that comes back.
  std::vector<char> m_passed;
  std::vector<WCHAR> m_units;
  std::string m_converted;
};
