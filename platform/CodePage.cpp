/*
 * Answers where characters begin in the ANSI code page and converts between that code page and
 * UTF-8. Conversions go through UTF-16, with ToWide and FromWide each measuring before they fill.
 * Searches rest on the lead byte table behind IsAnsiLeadByte.
 */
#include "CodePage.h"

#include <cstring>

#include "Platform.h"

namespace {

struct CLeadByteTable {
  bool lead[256];
  CLeadByteTable() {
    for (int b = 0; b < 256; ++b) lead[b] = IsDBCSLeadByte(static_cast<BYTE>(b)) != FALSE;
  }
};

typedef std::basic_string<WCHAR> WideString;

// Empty input succeeds early, since the platform call treats a zero length as an error; a false
// return therefore means a real failure.
bool ToWide(UINT codePage, DWORD flags, const std::string& in, WideString& out) {
  out.clear();
  if (in.empty()) return true;
  int n = MultiByteToWideChar(codePage, flags, in.data(), static_cast<int>(in.size()), nullptr, 0);
  if (n <= 0) return false;
  out.resize(n);
  return MultiByteToWideChar(codePage, flags, in.data(), static_cast<int>(in.size()), &out[0], n) ==
         n;
}

bool FromWide(UINT codePage, const WideString& in, std::string& out) {
  out.clear();
  if (in.empty()) return true;
  int n = WideCharToMultiByte(codePage, 0, in.data(), static_cast<int>(in.size()), nullptr, 0,
                              nullptr, nullptr);
  if (n <= 0) return false;
  out.resize(n);
  return WideCharToMultiByte(codePage, 0, in.data(), static_cast<int>(in.size()), &out[0], n,
                             nullptr, nullptr) == n;
}

#ifdef MB_ERR_INVALID_CHARS
constexpr DWORD kStrictUtf8 = MB_ERR_INVALID_CHARS;
#else
constexpr DWORD kStrictUtf8 = 0;
#endif

// Decodes each sequence and rejects stray or missing continuation bytes, overlong forms,
// surrogates and values above 0x10FFFF. For example, E2 82 AC has length 3 and decodes to 0x20AC,
// which passes.
bool IsValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    unsigned long cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Smallest code point allowed for each length, indexed by n: C0 80 decodes to 0, below 0x80,
    // and is refused as overlong.
    static const unsigned long minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

}  // namespace

bool IsAnsiLeadByte(unsigned char b) {
  // Built on the first call; C++ makes that initialisation safe across threads.
  static const CLeadByteTable table;
  return table.lead[b];
}

long FindAnsi(const char* text, size_t length, const char* key, size_t keyLength) {
  if (length == 0 || keyLength > length) return -1;
  const char* end = text + length;
  // The last start at which the whole key still fits, which keeps memcmp inside the text.
  const char* last = end - keyLength;
  for (const char* p = text; p <= last; p += AnsiCharLength(p, end)) {
    if (std::memcmp(p, key, keyLength) == 0) return static_cast<long>(p - text);
  }
  return -1;
}

std::string AnsiToUtf8(const std::string& ansi) {
  WideString wide;
  std::string utf8;
  // Failure yields an empty string, which a caller cannot tell from empty input.
  if (!ToWide(CP_ACP, 0, ansi, wide) || !FromWide(CP_UTF8, wide, utf8)) return std::string();
  return utf8;
}

bool Utf8ToAnsi(const std::string& utf8, std::string& ansi) {
  WideString wide;
  // The check comes first so that bad input is refused even where kStrictUtf8 is 0.
  if (!IsValidUtf8(utf8) || !ToWide(CP_UTF8, kStrictUtf8, utf8, wide)) return false;
  return FromWide(CP_ACP, wide, ansi);
}
