/*
 * Gives Windows and POSIX systems one set of descriptor calls. Failures come back as the system
 * reports them, so callers check results and errno themselves.
 */
#include "FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#ifndef O_BINARY
// Only Windows has a text mode to turn off; elsewhere the flag becomes a no-op.
#define O_BINARY 0
#endif

CFileDescriptor CFileDescriptor::OpenForReading(const std::string& path) {
  return CFileDescriptor(open(path.c_str(), O_RDONLY | O_BINARY), true);
}

// O_EXCL makes open fail on an existing path, so no file is overwritten.
CFileDescriptor CFileDescriptor::CreateNew(const std::string& path) {
  return CFileDescriptor(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666), true);
}

long CFileDescriptor::Read(void* buffer, size_t size) const {
  return read(m_fd, buffer, static_cast<unsigned>(size));
}

long CFileDescriptor::Write(const void* data, size_t size) const {
  return write(m_fd, data, static_cast<unsigned>(size));
}

// size is set even when the result is false because the file is not a regular one.
bool CFileDescriptor::RegularFileSize(uint64_t& size) const {
#ifdef _WIN32
  struct _stat64 status;
  if (_fstat64(m_fd, &status) != 0) return false;
#else
  struct stat status;
  if (fstat(m_fd, &status) != 0) return false;
#endif
  size = static_cast<uint64_t>(status.st_size);
  return (status.st_mode & S_IFMT) == S_IFREG;
}

void CFileDescriptor::AdviseSequential() const {
#ifndef _WIN32
  posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

// The member is cleared first, so a second call returns 0 and cannot close a reused descriptor.
int CFileDescriptor::Close() {
  const int fd = std::exchange(m_fd, -1);
  if (fd < 0 || !m_owned) return 0;
  return close(fd) == 0 ? 0 : errno;
}

long ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return getpid();
#endif
}
