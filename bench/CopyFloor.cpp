// The least work a program can do that passes a file to its standard output
// the way corvane-filter must: the shapes below stop at successive steps of
// the driver's path, so timing each beside `cat` shows what every step costs
// before any filtering is done.
//
//   write        as many bytes as FILE holds, written from one buffer: the
//                output side alone
//   read-write   read() 128 KiB, write() it: a copy through user space
//   one-copy     read() 128 KiB, copied 2 KiB at a time (the filter's block,
//                the size of each source Read) into a 128 KiB buffer, written
//                when full: the driver with a filter that only takes its input
//   mapped-copy  one-copy, with FILE mapped 2 MiB at a time instead of read
//
// usage: copy_floor SHAPE FILE >OUT
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kBuffer = 128 * 1024;
constexpr size_t kPiece = 2048;
constexpr size_t kWindow = 2 * 1024 * 1024;

bool WriteAll(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(1, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Gathers pieces into a buffer written out when full.
class CPieceOutput {
 public:
  CPieceOutput() : m_buffer(kBuffer) {}
  bool Add(const char* data, size_t size) {
    if (m_fill + size > m_buffer.size() && !Flush()) return false;
    std::memcpy(m_buffer.data() + m_fill, data, size);
    m_fill += size;
    return true;
  }
  bool Flush() {
    const bool written = WriteAll(m_buffer.data(), m_fill);
    m_fill = 0;
    return written;
  }

 private:
  std::vector<char> m_buffer;
  size_t m_fill = 0;
};

bool AddInPieces(CPieceOutput& output, const char* data, size_t size) {
  for (size_t at = 0; at < size; at += kPiece) {
    if (!output.Add(data + at, std::min(kPiece, size - at))) return false;
  }
  return true;
}

bool Run(const std::string& shape, int fd, size_t size) {
  std::vector<char> buffer(kBuffer);
  CPieceOutput output;
  if (shape == "write") {
    for (size_t done = 0; done < size; done += kBuffer) {
      if (!WriteAll(buffer.data(), std::min(kBuffer, size - done))) return false;
    }
    return true;
  }
  if (shape == "read-write" || shape == "one-copy") {
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) != 0;) {
      if (n < 0) return false;
      const bool passed = shape == "read-write" ? WriteAll(buffer.data(), static_cast<size_t>(n))
                                                : AddInPieces(output, buffer.data(), static_cast<size_t>(n));
      if (!passed) return false;
    }
    return output.Flush();
  }
  if (shape == "mapped-copy") {
    for (size_t at = 0; at < size; at += kWindow) {
      const size_t length = std::min(kWindow, size - at);
      void* window = mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, static_cast<off_t>(at));
      if (window == MAP_FAILED) return false;
      const bool passed = AddInPieces(output, static_cast<const char*>(window), length);
      munmap(window, length);
      if (!passed) return false;
    }
    return output.Flush();
  }
  std::fprintf(stderr, "copy_floor: unknown shape %s\n", shape.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: copy_floor write|read-write|one-copy|mapped-copy FILE >OUT\n");
    return 2;
  }
  const int fd = open(argv[2], O_RDONLY);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) {
    std::perror(argv[2]);
    return 2;
  }
  const bool done = Run(argv[1], fd, static_cast<size_t>(status.st_size));
  close(fd);
  if (!done) std::perror("copy_floor");
  return done ? 0 : 2;
}
