// A read-only view of one stretch of an open file, mapped into memory so the
// page cache is read in place instead of being copied out by read(). Unmapped
// on every path.
//
// A file that shrinks while it is mapped leaves pages behind its new end that
// fault (SIGBUS) when touched; CopyOut catches that fault and reports it
// instead of letting the process die. Natively only: elsewhere Map fails and
// the caller reads the file as usual.
#pragma once

#include <cstddef>
#include <cstdint>

class CMappedWindow {
 public:
  CMappedWindow() = default;
  ~CMappedWindow() { Unmap(); }
  CMappedWindow(const CMappedWindow&) = delete;
  CMappedWindow& operator=(const CMappedWindow&) = delete;

  // Maps size bytes of fd from offset (any offset: the mapping starts at the
  // page before it). False with errno set when the file cannot be mapped.
  bool Map(int fd, uint64_t offset, size_t size);
  void Unmap();

  size_t Size() const { return m_size; }
  // Copies size bytes from at into to; false, with nothing promised about
  // to, when the file no longer holds them.
  bool CopyOut(size_t at, void* to, size_t size) const;

 private:
  void* m_mapping = nullptr;
  size_t m_mappedSize = 0;
  const char* m_data = nullptr;  // offset, in the mapping
  size_t m_size = 0;
};
