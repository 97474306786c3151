// A Bloom filter over 32-bit keys whose two bits for a key share one 32-bit
// word, so that one load (or one gathered lane, BloomGateAvx2.h) tests both.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "SlotHash.h"

class CBloomGate {
 public:
  // About 32 bits per key: a key not added passes with odds of about 1 in 200.
  void Reset(size_t keys) {
    const unsigned words = std::min(20u, std::max(7u, Log2Ceil(keys)));
    m_words.assign(size_t(1) << words, 0);
    m_shift = 32 - words;
  }
  void Add(uint32_t key) { m_words[WordOf(key, m_shift)] |= BitsOf(key); }
  bool Passes(uint32_t key) const {
    const uint32_t bits = BitsOf(key);
    return (m_words[WordOf(key, m_shift)] & bits) == bits;
  }

  // The same hashing, for vector code.
  static constexpr uint32_t kWordFactor = 0x9E3779B1u;
  static constexpr uint32_t kBitFactor = 0x85EBCA77u;
  static uint32_t WordOf(uint32_t key, unsigned shift) { return (key * kWordFactor) >> shift; }
  static uint32_t BitsOf(uint32_t key) {
    const uint32_t h = key * kBitFactor;
    return (uint32_t(1) << (h >> 27)) | (uint32_t(1) << ((h >> 22) & 31));
  }
  const uint32_t* Words() const { return m_words.data(); }
  unsigned Shift() const { return m_shift; }

 private:
  std::vector<uint32_t> m_words;
  unsigned m_shift = 32;
};
