// Character boundaries of the process's ANSI code page, and conversions to and
// from UTF-8 for what the tools show to people.
#pragma once

#include <cstddef>
#include <string>

// Whether b is a lead byte of a double-byte character in the ANSI code page.
// Answered from a table built once from the platform's own test.
bool IsAnsiLeadByte(unsigned char b);

// Byte length of the character that starts at p (1 or 2), never reaching end.
inline size_t AnsiCharLength(const char* p, const char* end) {
  return (IsAnsiLeadByte(static_cast<unsigned char>(*p)) && p + 1 < end) ? 2 : 1;
}

// Offset of the first occurrence of key in text, trying start positions only at
// character boundaries; -1 when absent. Nothing is found in an empty text; an
// empty key is found at 0 in any other.
long FindAnsi(const char* text, size_t length, const char* key, size_t keyLength);

std::string AnsiToUtf8(const std::string& ansi);
// Returns false when utf8 is not valid UTF-8; characters the code page lacks
// become its default character.
bool Utf8ToAnsi(const std::string& utf8, std::string& ansi);
