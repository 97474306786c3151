// The source protocol of the driver: reads a file, or standard input, as the
// filter pulls, a window of a fixed size at a time, so a page of any size costs
// the same memory. A regular file is mapped window by window and copied
// straight from the page cache into the filter; anything else (standard input,
// pipes, files that cannot be mapped) is read into a buffer. Like a network source it has one chunk ready at a time:
// after each chunk it answers E_PENDING until the driver lets the next one
// come, so the driver sees which chunk the filter was working on when it ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "FileDescriptor.h"
#include "MappedWindow.h"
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
  bool Failed() const { return !m_cause.empty(); }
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
  // Brings the next piece of the file, mapped or read, once the last is used.
  void Refill();
  // False when the file is to be read from here on instead.
  bool MapNextWindow();
  void ReadIntoBuffer();
  // Copies n bytes from the position; false once the file has failed.
  bool CopyOut(void* to, size_t n);
  size_t Buffered() const { return m_fill - m_position; }

  std::string m_name;  // as shown in messages
  CFileDescriptor m_file;
  bool m_mapped = false;  // read through m_window, else through m_buffer
  CMappedWindow m_window;
  uint64_t m_windowEnd = 0;  // the file offset after the mapped window
  std::vector<char> m_buffer;
  size_t m_position = 0;  // in the window or the buffer
  size_t m_fill = 0;
  bool m_atEof = false;  // the file has no more bytes
  std::string m_cause;   // why the file could not be read
  std::function<void()> m_beforeWait;
  ULONG m_maxRead;
  bool m_endSeparately;
  bool m_released = true;
  bool m_ended = false;  // S_FALSE has been answered
  int m_chunks = 0;
  std::string m_first;
  ULONG m_refs = 0;  // lives on the driver's stack; counted for balance only
};
