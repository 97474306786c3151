// The source protocol of the driver: hands out a page held in memory, as a
// protocol that fetched it would, in reads of a bounded size.
#pragma once

#include <string>

#include "Platform.h"

class CFileSourceProtocol : public IInternetProtocol {
 public:
  // maxRead: the most bytes one Read delivers. endSeparately: report the end
  // in a read of its own (S_FALSE with no bytes) instead of with the last bytes.
  CFileSourceProtocol(std::string page, ULONG maxRead, bool endSeparately);
  virtual ~CFileSourceProtocol() = default;

  // Reads that delivered bytes so far.
  int ChunksDelivered() const { return m_chunks; }
  bool Exhausted() const { return m_ended; }
  // After this many chunks the source has nothing for now (E_PENDING).
  void PauseAfter(int chunks) { m_pauseAfter = chunks; }
  bool Paused() const { return m_pauseAfter > 0 && m_chunks >= m_pauseAfter; }
  const std::string& Page() const { return m_page; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }

  HRESULT STDMETHODCALLTYPE Start(LPCWSTR, IInternetProtocolSink*, IInternetBindInfo*, DWORD,
                                  HANDLE_PTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Continue(PROTOCOLDATA*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Abort(HRESULT, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Terminate(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Suspend() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE LockRequest(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UnlockRequest() override { return S_OK; }

 private:
  std::string m_page;
  size_t m_position = 0;
  ULONG m_maxRead;
  bool m_endSeparately;
  bool m_ended = false;
  int m_chunks = 0;
  int m_pauseAfter = 0;
  ULONG m_refs = 0;  // lives on the driver's stack; counted for balance only
};
