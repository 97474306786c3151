/*
 * Decides when a decoding body has grown too far, words that verdict for the block page and the
 * log, and converts sizes between directive text and numbers. The parsers write their result only
 * on success, so a rejected value leaves the caller's setting as it was.
 */
#include "DecodedLimits.h"

EDecodedLimit SDecodedLimits::Passed(uint64_t decoded, uint64_t encoded) const {
  if (maxSize != 0 && decoded > maxSize) return EDecodedLimit::kSize;
  // decoded > maxRatio * encoded, written so the product cannot overflow.
  if (maxRatio != 0 && decoded > ratioFloor && encoded <= (decoded - 1) / maxRatio) return EDecodedLimit::kRatio;
  return EDecodedLimit::kNone;
}

std::string SDecodedLimits::Reason(EDecodedLimit limit) const {
  switch (limit) {
    case EDecodedLimit::kRatio: {
      const std::string ratio = std::to_string(maxRatio);
      return "网页解压后的大小超过压缩时的 " + ratio + " 倍 (the page grows more than " + ratio +
             " times when decompressed)";
    }
    case EDecodedLimit::kSize: {
      const std::string size = ByteSizeText(maxSize);
      return "网页解压后超过 " + size + " (the page is more than " + size + " when decompressed)";
    }
    case EDecodedLimit::kNone:
      break;
  }
  return std::string();
}

bool ParseCount(const std::string& text, uint64_t& value) {
  if (text.empty()) return false;
  uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before the multiplication, since a wrapped n would look like a valid small count.
    if (n > (UINT64_MAX - digit) / 10) return false;
    n = n * 10 + digit;
  }
  value = n;
  return true;
}

bool ParseByteSize(const std::string& text, uint64_t& size) {
  if (text.empty()) return false;
  int shift = 0;
  switch (text.back()) {
    case 'k': case 'K': shift = 10; break;
    case 'm': case 'M': shift = 20; break;
    case 'g': case 'G': shift = 30; break;
    default: break;
  }
  uint64_t n = 0;
  // "64M" parses "64" and shifts it by 20 to 67108864; a bare "M" leaves empty text, which
  // ParseCount refuses.
  if (!ParseCount(shift != 0 ? text.substr(0, text.size() - 1) : text, n)) return false;
  if (n > (UINT64_MAX >> shift)) return false;
  size = n << shift;
  return true;
}

std::string ByteSizeText(uint64_t size) {
  static const char* const kUnits[] = {" GiB", " MiB", " KiB"};
  for (int i = 0; i < 3; ++i) {
    const int shift = 30 - 10 * i;
    const uint64_t unit = uint64_t(1) << shift;
    // Largest unit first: 1536 MiB is no whole GiB, so it prints as "1536 MiB". Zero divides by
    // every unit, hence its exclusion.
    if (size != 0 && size % unit == 0) return std::to_string(size >> shift) + kUnits[i];
  }
  return std::to_string(size) + " bytes";
}
