#include "FileDescriptor.h"

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

int CFileDescriptor::Close() {
  const int fd = std::exchange(m_fd, -1);
  if (fd < 0 || !m_owned) return 0;
  return close(fd) == 0 ? 0 : errno;
}
