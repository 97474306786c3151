// Bytes that pages in ASCII and in the common double-byte code pages seldom
// have: the controls but tab, line feed and carriage return, DEL, 0x80 to
// 0xA0 (below every lead byte of GB2312 and Big5, above every ASCII one) and
// 0xFF. When every keyword of a list has one, a text that has none holds no
// keyword, and one vector pass over it, at about the speed of a copy, says
// so.
#pragma once

#include <cstddef>
#include <vector>

#include "KeywordEntry.h"
#include "VectorLevel.h"

class CRareBytes {
 public:
  static bool IsRare(unsigned char b) {
    return (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || (b >= 0x7F && b <= 0xA0) || b == 0xFF;
  }

  // Active when every one of entries has a rare byte, and only with AVX2.
  void Build(const std::vector<KeywordEntry>& entries, const char* pool, EVectorLevel level);
  bool Active() const { return m_any != nullptr; }

  // Whether text[0, length) has a rare byte. Only when active.
  bool Any(const unsigned char* text, size_t length) const { return m_any(text, length); }

 private:
  using AnyKernel = bool (*)(const unsigned char* text, size_t length);
  static bool AnyAvx2(const unsigned char* text, size_t length);  // RareBytesAvx2.cpp

  AnyKernel m_any = nullptr;  // none: inactive
};
