#include "AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TempFileGuard.h"

namespace {

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// What the file replaced had: its mode, and its owner where we may give it.
void KeepWhatItReplaces(int fd, const std::string& path) {
  struct stat old;
  if (stat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return;
  // Best effort: a file that cannot take the old owner stays ours, written whole.
  if (geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) != 0) {
  }
  fchmod(fd, old.st_mode & 07777);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, bool replace,
                         std::string& error) {
  if (!replace && access(path.c_str(), F_OK) == 0) {
    error = path + " already exists";
    return false;
  }
  CTempFileGuard temp(path + ".XXXXXX");
  if (!temp.Open()) {
    error = Errno("cannot create a temporary file beside " + path);
    return false;
  }
  // mkstemp makes the file 0600; a database is as readable as any new file,
  // and a replaced one keeps its mode and owner.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(temp.Fd(), 0666 & ~mask);
  if (replace) KeepWhatItReplaces(temp.Fd(), path);

  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(temp.Fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = Errno("cannot write " + path);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(temp.Fd()) != 0 || !temp.Close()) {
    error = Errno("cannot write " + path);
    return false;
  }
  if (replace) {
    if (rename(temp.Name().c_str(), path.c_str()) != 0) {
      error = Errno("cannot rename " + temp.Name() + " to " + path);
      return false;
    }
  } else {
    // link() refuses an existing name, so a file that appeared meanwhile stays.
    if (link(temp.Name().c_str(), path.c_str()) != 0) {
      error = errno == EEXIST ? path + " already exists" : Errno("cannot create " + path);
      return false;
    }
    unlink(temp.Name().c_str());
  }
  temp.Release();
  int dir = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}
