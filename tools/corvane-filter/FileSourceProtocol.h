// The source protocol of the driver: reads a file, or standard input, as the
// filter pulls, through a buffer of a fixed size, so a page of any size costs
// the same memory. Like a network source it has one chunk ready at a time:
// after each chunk it answers E_PENDING until the driver lets the next one
// come, so the driver sees which chunk the filter was working on when it ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "FileDescriptor.h"
#include "Platform.h"

class CFileSourceProtocol : public IInternetProtocol {
 public:
  // maxRead: the most bytes one Read delivers. endSeparately: report the end
  // in a read of its own (S_FALSE with no bytes) instead of with the last bytes.
  CFileSourceProtocol(ULONG maxRead, bool endSeparately);
  virtual ~CFileSourceProtocol() = default;

  // name is a path, or "-" for standard input. Fails with the cause.
  bool Open(const std::string& name, std::string& error);
  // Called before every read from the file, which may wait for the data.
  void BeforeWait(std::function<void()> flush) { m_beforeWait = std::move(flush); }

  // Lets one more chunk come.
  void ReleaseChunk() { m_released = true; }
  bool Released() const { return m_released; }
  int ChunksDelivered() const { return m_chunks; }
  bool Ended() const { return m_ended; }
  // The file could not be read: the cause, naming the file.
  bool Failed() const { return m_errno != 0 || m_cause != nullptr; }
  std::string Failure() const;
  // The bytes of the first chunk, as the filter saw them.
  const std::string& FirstChunk() const { return m_first; }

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
  // Reads the next piece of the file into the empty buffer.
  void Refill();
  size_t Buffered() const { return m_fill - m_position; }

  std::string m_name;  // as shown in messages
  CFileDescriptor m_file;
  std::vector<char> m_buffer;
  size_t m_position = 0;
  size_t m_fill = 0;
  bool m_atEof = false;  // the file has no more bytes
  int m_errno = 0;
  const char* m_cause = nullptr;  // why the file failed, when no errno tells
  bool m_sized = false;           // a regular file that claims a size
  uint64_t m_bytesRead = 0;
  std::function<void()> m_beforeWait;
  ULONG m_maxRead;
  bool m_endSeparately;
  bool m_released = true;
  bool m_ended = false;  // S_FALSE has been answered
  int m_chunks = 0;
  std::string m_first;
  ULONG m_refs = 0;  // lives on the driver's stack; counted for balance only
};
