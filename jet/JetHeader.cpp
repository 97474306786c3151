#include "JetHeader.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "LittleEndian.h"

namespace {

// The four bytes of the whole days of the creation date.
void DateMask(const uint8_t* header, uint8_t mask[4]) {
  double created = 0;
  std::memcpy(&created, header + kJetCreatedAt, sizeof created);
  // The range test keeps the cast within int32_t; a date that fails it gives a zero mask. 36526.75
  // becomes 36526, or 0x8EAE, so the mask is AE 8E 00 00 on a little-endian machine.
  int32_t days = std::isfinite(created) && std::fabs(created) < 2e9 ? static_cast<int32_t>(std::floor(created)) : 0;
  std::memcpy(mask, &days, 4);
}

}  // namespace

void ToggleJetHeaderMask(uint8_t* header, bool jet4) {
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + kJetMaskKey[i % 4]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  uint8_t* data = header + kJetMaskedAt;
  const size_t size = jet4 ? kJet4MaskedBytes : kJet3MaskedBytes;
  for (size_t n = 0, i = 0, j = 0; n < size; ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    data[n] ^= s[(s[i] + s[j]) & 0xFF];
  }
}

std::u16string JetPassword(const uint8_t* header, bool jet4) {
  const uint8_t* stored = header + kJetPasswordAt;
  std::u16string password;
  if (!jet4) {
    for (size_t i = 0; i < kJet3PasswordBytes && stored[i] != 0; ++i) password.push_back(stored[i]);
    return password;
  }
  uint8_t mask[4];
  DateMask(header, mask);
  for (size_t i = 0; i + 1 < kJet4PasswordBytes; i += 2) {
    // With that mask, stored CF 8E gives 0x0061, the letter a. A password of all 20 units has no
    // zero unit after it, so the loop bound ends it.
    char16_t unit = static_cast<char16_t>((stored[i] ^ mask[i % 4]) | (stored[i + 1] ^ mask[(i + 1) % 4]) << 8);
    if (unit == 0) break;
    password.push_back(unit);
  }
  return password;
}

void SetJetPassword(uint8_t* header, const std::u16string& password) {
  uint8_t mask[4];
  DateMask(header, mask);
  for (size_t i = 0; i < kJet4PasswordBytes; ++i) {
    const size_t unit = i / 2;
    // Units past the end count as zero and leave the bare mask bytes, which JetPassword reads back
    // as the end.
    const char16_t c = unit < password.size() ? password[unit] : 0;
    const uint8_t byte = static_cast<uint8_t>(i % 2 == 0 ? c & 0xFF : c >> 8);
    header[kJetPasswordAt + i] = byte ^ mask[i % 4];
  }
}

void WriteJet4Header(uint8_t* header, double creationDate) {
  header[0] = kJetHeaderPage;
  header[1] = kJetPageMark;
  std::memcpy(header + kJetSignatureAt, kJetSignature, sizeof kJetSignature - 1);
  header[kJetVersionAt] = kJet4Version;
  Put16(header + kJetCodePageAt, kJetWesternCodePage);
  Put32(header + kJetDatabaseKeyAt, 0);  // no database key: pages are not encoded
  Put16(header + kJetSortOrderAt, kJetGeneralSortOrder);
  Put64(header + kJetCreatedAt, DoubleBits(creationDate));
  SetJetPassword(header, u"");
  ToggleJetHeaderMask(header, true);
}
