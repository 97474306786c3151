// Code page conversion through iconv. CP_ACP is code page 936 (GBK); characters
// the target lacks become '?', as the platform's default character. Wide text
// to code page 936 goes through a table iconv fills as it is needed.
#include "Nls.h"

#include <errno.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "Iconv.h"
#include "WideToAnsiTable.h"

namespace {

const char* IconvName(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case 936:
      return "CP936";
    case CP_UTF8:
      return "UTF-8";
    default:
      return nullptr;
  }
}

// One descriptor per direction and code page, per thread.
CIconv* Converter(UINT codePage, bool toWide) {
  thread_local CIconv acpToWide("UTF-16LE", "CP936"), wideToAcp("CP936", "UTF-16LE");
  thread_local CIconv utf8ToWide("UTF-16LE", "UTF-8"), wideToUtf8("UTF-8", "UTF-16LE");
  const char* name = IconvName(codePage);
  if (name == nullptr) return nullptr;
  CIconv* cv = codePage == CP_UTF8 ? (toWide ? &utf8ToWide : &wideToUtf8)
                                   : (toWide ? &acpToWide : &wideToAcp);
  return cv->Valid() ? cv : nullptr;
}

// Converts all of src, replacing what cannot be converted: each unconvertible
// input unit of unitSize bytes becomes the replacement bytes.
bool Convert(CIconv* cv, const char* src, size_t srcBytes, size_t unitSize,
             const std::string& replacement, std::string& out, bool* replaced = nullptr) {
  iconv_t cd = cv->Get();
  out.clear();
  char buffer[4096];
  char* in = const_cast<char*>(src);
  size_t inLeft = srcBytes;
  while (inLeft > 0) {
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer, o - buffer);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    if (errno != EILSEQ && errno != EINVAL) return false;
    size_t skip = inLeft < unitSize ? inLeft : unitSize;
    in += skip;
    inLeft -= skip;
    out += replacement;
    if (replaced != nullptr) *replaced = true;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

// One for the process, as the threads all convert to the same code page. Its
// constant initialisation leaves it in zeroed memory that costs nothing until
// a block is filled.
CWideToAnsiTable g_wideToAnsi;

template <typename Unit>
size_t Length(const Unit* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

}  // namespace

BOOL IsDBCSLeadByte(BYTE b) { return b >= 0x81 && b <= 0xFE; }

namespace {

// Both code pages are ASCII below 0x80, so ASCII text needs no iconv: the
// common case (names, most keywords) costs a copy.
template <typename Unit>
bool IsAscii(const Unit* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (static_cast<unsigned>(s[i]) >= 0x80) return false;
  }
  return true;
}

template <typename From, typename To>
int CopyAscii(const From* src, size_t n, To* dst, int dstLen) {
  const int count = static_cast<int>(n);
  if (dstLen == 0) return count;
  if (count > dstLen) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (size_t i = 0; i < n; ++i) dst[i] = static_cast<To>(src[i]);
  return count;
}

int MultiByteToWideCharOrThrow(UINT codePage, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
  CIconv* cv = Converter(codePage, true);
  if (cv == nullptr || src == nullptr || srcLen < -1 || dstLen < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = srcLen == -1 ? Length(src) + 1 : static_cast<size_t>(srcLen);
  if (IsAscii(src, n)) return CopyAscii(src, n, dst, dstLen);
  std::string wide;
  if (!Convert(cv, src, n, 1, std::string("?\0", 2), wide)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  int units = static_cast<int>(wide.size() / 2);
  if (dstLen == 0) return units;
  if (units > dstLen) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (int i = 0; i < units; ++i) {
    dst[i] = static_cast<WCHAR>(static_cast<unsigned char>(wide[2 * i]) |
                                (static_cast<unsigned char>(wide[2 * i + 1]) << 8));
  }
  return units;
}

int WideToAnsi(LPCWSTR src, int srcLen, LPSTR dst, int dstLen, LPCSTR defaultChar,
               BOOL* usedDefaultChar) {
  if (src == nullptr || srcLen < -1 || dstLen < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t n = srcLen == -1 ? Length(src) + 1 : static_cast<size_t>(srcLen);
  // Paths and names are mostly ASCII: a copy, with no look-up per unit.
  if (IsAscii(src, n)) {
    if (usedDefaultChar != nullptr) *usedDefaultChar = FALSE;
    return CopyAscii(src, n, dst, dstLen);
  }
  size_t count = 0;
  bool replaced = false;
  const DWORD error = g_wideToAnsi.Convert(src, n, dst, static_cast<size_t>(dstLen),
                                           defaultChar != nullptr ? defaultChar : "?", count, replaced);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return 0;
  }
  if (usedDefaultChar != nullptr) *usedDefaultChar = replaced ? TRUE : FALSE;
  return static_cast<int>(count);
}

int WideCharToMultiByteOrThrow(UINT codePage, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                               LPCSTR defaultChar, BOOL* usedDefaultChar) {
  if (codePage == CP_ACP || codePage == 936) {
    return WideToAnsi(src, srcLen, dst, dstLen, defaultChar, usedDefaultChar);
  }
  CIconv* cv = Converter(codePage, false);
  if (cv == nullptr || src == nullptr || srcLen < -1 || dstLen < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = srcLen == -1 ? Length(src) + 1 : static_cast<size_t>(srcLen);
  if (IsAscii(src, n)) {
    if (usedDefaultChar != nullptr) *usedDefaultChar = FALSE;
    return CopyAscii(src, n, dst, dstLen);
  }
  std::string bytes;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // The units already are UTF-16LE.
  const char* le = reinterpret_cast<const char*>(src);
#else
  std::string swapped(n * 2, '\0');
  for (size_t i = 0; i < n; ++i) {
    swapped[2 * i] = static_cast<char>(src[i] & 0xFF);
    swapped[2 * i + 1] = static_cast<char>(src[i] >> 8);
  }
  const char* le = swapped.data();
#endif
  std::string replacement = codePage == CP_UTF8 ? "\xEF\xBF\xBD" : (defaultChar ? defaultChar : "?");
  bool replaced = false;
  if (!Convert(cv, le, n * 2, 2, replacement, bytes, &replaced)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (usedDefaultChar != nullptr) *usedDefaultChar = replaced ? TRUE : FALSE;
  int count = static_cast<int>(bytes.size());
  if (dstLen == 0) return count;
  if (count > dstLen) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  bytes.copy(dst, count);
  return count;
}

}  // namespace

// These are C functions to their callers: running out of memory is an error
// code, never an exception.
int MultiByteToWideChar(UINT codePage, DWORD /*flags*/, LPCSTR src, int srcLen, LPWSTR dst,
                        int dstLen) {
  try {
    return MultiByteToWideCharOrThrow(codePage, src, srcLen, dst, dstLen);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, LPCWSTR src, int srcLen, LPSTR dst,
                        int dstLen, LPCSTR defaultChar, BOOL* usedDefaultChar) {
  try {
    return WideCharToMultiByteOrThrow(codePage, src, srcLen, dst, dstLen, defaultChar, usedDefaultChar);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}
