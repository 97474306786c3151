// The bytes of UTF-16LE text, as a page or a field arrives in them.
#pragma once

#include <string>

inline std::string Utf16(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}
