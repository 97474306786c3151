#include "AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Owns a descriptor and, until released, the temporary name.
class TempFile {
 public:
  explicit TempFile(const std::string& path) : name_(path + ".XXXXXX") {
    fd_ = mkstemp(&name_[0]);
    if (fd_ < 0) name_.clear();
  }
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (!name_.empty()) unlink(name_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }
  void Release() { name_.clear(); }

 private:
  std::string name_;
  int fd_ = -1;
};

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, bool replace,
                         std::string& error) {
  if (!replace && access(path.c_str(), F_OK) == 0) {
    error = path + " already exists";
    return false;
  }
  TempFile temp(path);
  if (temp.fd() < 0) {
    error = Errno("cannot create a temporary file beside " + path);
    return false;
  }
  // mkstemp makes the file 0600; a database is as readable as any new file.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(temp.fd(), 0666 & ~mask);

  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(temp.fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = Errno("cannot write " + temp.name());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(temp.fd()) != 0 || !temp.Close()) {
    error = Errno("cannot write " + temp.name());
    return false;
  }
  if (replace) {
    if (rename(temp.name().c_str(), path.c_str()) != 0) {
      error = Errno("cannot rename " + temp.name() + " to " + path);
      return false;
    }
  } else {
    // link() refuses an existing name, so a file that appeared meanwhile stays.
    if (link(temp.name().c_str(), path.c_str()) != 0) {
      error = errno == EEXIST ? path + " already exists" : Errno("cannot create " + path);
      return false;
    }
    unlink(temp.name().c_str());
  }
  temp.Release();
  int dir = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}
