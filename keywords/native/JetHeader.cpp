/*
 * Decides whether a path holds a Jet 3 or Jet 4 database and whether the given password opens it,
 * from the file's size and its first 256 bytes. Signature, version and size are checked first;
 * then the scrambled part of the header is undone in place, and only after that can the stored
 * password be taken out and compared. An unusable file gives E_FAIL, a differing password a code
 * of its own.
 */
#include "JetHeader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

namespace {

constexpr HRESULT kNotValidPassword = static_cast<HRESULT>(0x80040E4DU);
constexpr size_t kHeaderSize = 0x100;
constexpr size_t kCryptStart = 0x18;
constexpr size_t kPasswordAt = 0x42;
constexpr size_t kCreatedAt = 0x72;
const char kSignature[] = "Standard Jet DB";  // at offset 4, with its NUL

// The header's fixed RC4 scrambling; applying it again undoes it.
void Rc4(unsigned char* data, size_t size) {
  static const unsigned char key[4] = {0xC7, 0xDA, 0x39, 0x6B};
  unsigned char s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % 4]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  for (size_t n = 0, i = 0, j = 0; n < size; ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    data[n] ^= s[(s[i] + s[j]) & 0xFF];
  }
}

}  // namespace

HRESULT CheckJetFile(const std::string& path, const std::u16string& password) {
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return E_FAIL;
  // O_NONBLOCK keeps open from hanging if the path has become a FIFO since stat looked at it.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return E_FAIL;
  unsigned char header[kHeaderSize];
  size_t got = 0;
  while (got < kHeaderSize) {
    ssize_t n = read(fd, header + got, kHeaderSize - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got < kHeaderSize || header[0] != 0 || std::memcmp(header + 4, kSignature, sizeof kSignature) != 0) {
    return E_FAIL;
  }
  const BYTE version = header[0x14];
  if (version > 1) return E_FAIL;  // newer formats are not Jet's
  const bool jet4 = version == 1;
  const size_t pageSize = jet4 ? 4096 : 2048;
  if (static_cast<size_t>(info.st_size) < 2 * pageSize) return E_FAIL;

  Rc4(header + kCryptStart, jet4 ? 128 : 126);
  std::u16string stored;
  if (jet4) {
    // Forty bytes of UCS-2, masked with the whole days of the creation date.
    double created = 0;
    std::memcpy(&created, header + kCreatedAt, sizeof created);
    // A date that is not finite or would not fit an int32_t counts as day 0, since converting it
    // would be undefined.
    int32_t days = std::isfinite(created) && std::fabs(created) < 2e9 ? static_cast<int32_t>(created) : 0;
    unsigned char mask[4];
    std::memcpy(mask, &days, 4);
    // The mask repeats every four bytes, that is, every two characters: a day count of 1 gives 01
    // 00 00 00, which changes characters 1, 3, 5 and so on.
    for (size_t i = 0; i + 1 < 40; i += 2) {
      char16_t unit = static_cast<char16_t>((header[kPasswordAt + i] ^ mask[i % 4]) |
                                            (header[kPasswordAt + i + 1] ^ mask[(i + 1) % 4]) << 8);
      if (unit == 0) break;
      stored.push_back(unit);
    }
  } else {
    for (size_t i = 0; i < 20 && header[kPasswordAt + i] != 0; ++i) stored.push_back(header[kPasswordAt + i]);
  }
  return stored == password ? S_OK : kNotValidPassword;
}
