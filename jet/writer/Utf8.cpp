/*
 * Decodes one sequence at a time: the lead byte gives the length and top bits, each continuation
 * byte adds six more, and the code point is range-checked before it is written as one or two
 * units.
 */
#include "Utf8.h"

bool Utf8ToUtf16(std::string_view utf8, std::u16string& out, std::string* why) {
  // Never more units than bytes: written in place, cut to size at the end.
  out.resize(utf8.size());
  char16_t* o = &out[0];
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t n = utf8.size();
  auto fail = [&](const char* what, size_t at) {
    // Leaves the units decoded before the bad sequence in out.
    out.resize(static_cast<size_t>(o - out.data()));
    if (why) *why = what + std::to_string(at);
    return false;
  };
  for (size_t i = 0; i < n;) {
    unsigned c = s[i];
    if (c < 0x80) {
      *o++ = static_cast<char16_t>(c);
      ++i;
      continue;
    }
    unsigned cp;
    size_t len;
    // C0 and C1 are refused as leads because they could only begin overlong forms.
    if (c >= 0xC2 && c <= 0xDF) {
      cp = c & 0x1F;
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      cp = c & 0x0F;
      len = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      cp = c & 0x07;
      len = 4;
    } else {
      return fail("invalid UTF-8 byte at offset ", i);
    }
    if (i + len > n) return fail("truncated UTF-8 sequence at offset ", i);
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return fail("invalid UTF-8 sequence at offset ", i);
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, and is refused as overlong.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return fail("invalid UTF-8 sequence at offset ", i);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600: the high bits 0x3D give D83D, the low bits 0x200 give DE00.
      cp -= 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *o++ = static_cast<char16_t>(cp);
    }
    i += len;
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return true;
}
