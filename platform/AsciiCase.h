// Case folding of the ASCII letters alone: registry names, module names,
// ProgIDs and column names compare this way whatever the code page, and no
// byte of a double-byte character ever changes.
#pragma once

#include <string>
#include <string_view>

template <typename Char>
constexpr Char AsciiLower(Char c) noexcept {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

template <typename Char>
constexpr Char AsciiUpper(Char c) noexcept {
  return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

inline std::string AsciiLowered(std::string text) {
  for (char& c : text) c = AsciiLower(c);
  return text;
}

inline std::u16string AsciiLowered(std::u16string text) {
  for (char16_t& c : text) c = AsciiLower(c);
  return text;
}

inline std::string AsciiUppered(std::string text) {
  for (char& c : text) c = AsciiUpper(c);
  return text;
}

template <typename Char>
bool SameAsciiCaseless(std::basic_string_view<Char> a, std::basic_string_view<Char> b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

inline bool SameAsciiCaseless(std::string_view a, std::string_view b) noexcept {
  return SameAsciiCaseless<char>(a, b);
}

inline bool SameAsciiCaseless(std::u16string_view a, std::u16string_view b) noexcept {
  return SameAsciiCaseless<char16_t>(a, b);
}
