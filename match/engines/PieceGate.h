// One bit per hashed three-byte piece, in 64-bit words. One multiply hashes
// a piece straight from a four-byte load, the fourth byte shifted out of the
// product; the hash's high bits pick the word and its low six the bit. No
// gathers: on some processors that have them they cost more than the loads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "KeywordEntry.h"
#include "SlotHash.h"

class CPieceGate {
 public:
  static constexpr unsigned kLeastWordBits = 6, kMostWordBits = 14;

  // 64 to 128 bits a piece: one not added passes with odds of 1 in 64 to 128.
  void Reset(size_t pieces) {
    m_wordBits = std::min(kMostWordBits, std::max(kLeastWordBits, Log2Ceil(pieces) + 2));
    m_words.assign(size_t(1) << m_wordBits, 0);
  }
  void Add(const unsigned char* piece) {
    const uint32_t h = Hash(uint32_t(piece[0]) | uint32_t(piece[1]) << 8 | uint32_t(piece[2]) << 16);
    m_words[h >> (24 - m_wordBits)] |= uint64_t(1) << (h & 63);
  }

  // 24 bits from the piece in the low three bytes of word; its high byte
  // does not count.
  static uint32_t Hash(uint32_t word) { return (word * (kFactor << 8)) >> 8; }
  // Bit 0: whether the piece in the low three bytes of word passes.
  template <unsigned kWordBits>
  static uint64_t Test(const uint64_t* words, uint32_t word) {
    const uint32_t h = Hash(word);
    return words[h >> (24 - kWordBits)] >> (h & 63);
  }
  unsigned WordBits() const { return m_wordBits; }
  const uint64_t* Words() const { return m_words.data(); }

 private:
  static constexpr uint32_t kFactor = 0x5BD1E9;  // odd: a bijection of 24 bits
  std::vector<uint64_t> m_words;
  unsigned m_wordBits = kLeastWordBits;
};
