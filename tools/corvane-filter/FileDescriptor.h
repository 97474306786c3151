// Owns one open file descriptor of the C runtime and closes it on every path.
// Standard input and output are borrowed, never closed. The one place where
// the driver's file calls differ between the builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

class CFileDescriptor {
 public:
  CFileDescriptor() = default;
  CFileDescriptor(int fd, bool owned) : m_fd(fd), m_owned(owned) {}
  ~CFileDescriptor() { Close(); }
  CFileDescriptor(const CFileDescriptor&) = delete;
  CFileDescriptor& operator=(const CFileDescriptor&) = delete;
  CFileDescriptor(CFileDescriptor&& other) noexcept
      : m_fd(std::exchange(other.m_fd, -1)), m_owned(other.m_owned) {}
  CFileDescriptor& operator=(CFileDescriptor&& other) noexcept {
    if (this != &other) {
      Close();
      m_fd = std::exchange(other.m_fd, -1);
      m_owned = other.m_owned;
    }
    return *this;
  }

  // Opens path in binary mode; invalid, with errno set, when it cannot.
  static CFileDescriptor OpenForReading(const std::string& path);
  // Creates path, failing (errno EEXIST) when it is there already.
  static CFileDescriptor CreateNew(const std::string& path);

  bool Valid() const { return m_fd >= 0; }
  // The size a regular file has now; false for anything else, or when the
  // system cannot tell.
  bool RegularFileSize(uint64_t& size) const;
  // Tells the system the file is read once from start to end, so it reads ahead.
  void AdviseSequential() const;
  // As read and write: the bytes moved, 0 at the end, -1 with errno set.
  long Read(void* buffer, size_t size) const;
  long Write(const void* data, size_t size) const;
  // Closes an owned descriptor; returns the errno of a failed close, else 0.
  int Close();

 private:
  int m_fd = -1;
  bool m_owned = false;
};

// This process's id, for names no other process picks.
long ProcessId();
