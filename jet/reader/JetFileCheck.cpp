#include "JetFileCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "JetHeader.h"

namespace {

HRESULT Refuse(const std::string& what, std::string& why) {
  why = what;
  return E_FAIL;
}

}  // namespace

HRESULT CheckJetFile(const std::string& path, const std::u16string& password, std::string& why) {
  why.clear();
  if (path.empty()) return Refuse("no file is named", why);
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return Refuse(std::strerror(errno), why);
  if (S_ISDIR(info.st_mode)) return Refuse("it is a directory", why);
  if (!S_ISREG(info.st_mode)) return Refuse("it is not a regular file", why);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Refuse(std::strerror(errno), why);
  uint8_t header[kJetHeaderSize];
  size_t got = 0;
  int failure = 0;
  while (got < kJetHeaderSize) {
    ssize_t n = read(fd, header + got, kJetHeaderSize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure = errno;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (failure != 0) return Refuse(std::strerror(failure), why);
  if (got < kJetHeaderSize || header[0] != kJetHeaderPage ||
      std::memcmp(header + kJetSignatureAt, kJetSignature, sizeof kJetSignature) != 0) {
    return Refuse("it is not an Access (Jet 3 or Jet 4) database", why);
  }
  const uint8_t version = header[kJetVersionAt];
  if (version > kJet4Version) return Refuse("it is an Access 2007 or later database, not a Jet 3 or Jet 4 one", why);
  const bool jet4 = version == kJet4Version;
  const size_t pageSize = JetPageSize(version);
  if (static_cast<size_t>(info.st_size) < 2 * pageSize) {
    return Refuse("it is truncated: " + std::to_string(info.st_size) + " bytes, less than its first two pages of " +
                      std::to_string(pageSize),
                  why);
  }

  ToggleJetHeaderMask(header, jet4);
  if (JetPassword(header, jet4) == password) return S_OK;
  why = password.empty() ? "it is protected by a database password" : "the database password given is not its password";
  return kJetNotValidPassword;
}
