// Owns one open file descriptor of the C runtime and closes it on every path.
// Standard input and output are borrowed, never closed.
#pragma once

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

  int Get() const { return m_fd; }
  bool Valid() const { return m_fd >= 0; }
  // Closes an owned descriptor; returns the errno of a failed close, else 0.
  int Close();

 private:
  int m_fd = -1;
  bool m_owned = false;
};
