#include "JetFileCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "JetHeader.h"

HRESULT CheckJetFile(const std::string& path, const std::u16string& password) {
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return E_FAIL;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return E_FAIL;
  uint8_t header[kJetHeaderSize];
  size_t got = 0;
  while (got < kJetHeaderSize) {
    ssize_t n = read(fd, header + got, kJetHeaderSize - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got < kJetHeaderSize || header[0] != kJetHeaderPage ||
      std::memcmp(header + kJetSignatureAt, kJetSignature, sizeof kJetSignature) != 0) {
    return E_FAIL;
  }
  const uint8_t version = header[kJetVersionAt];
  if (version > kJet4Version) return E_FAIL;  // newer formats are not Jet's
  const bool jet4 = version == kJet4Version;
  if (static_cast<size_t>(info.st_size) < 2 * JetPageSize(version)) return E_FAIL;

  ToggleJetHeaderMask(header, jet4);
  return JetPassword(header, jet4) == password ? S_OK : kJetNotValidPassword;
}
