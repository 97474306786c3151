// A Bloom filter over 32-bit keys whose two bits for a key share one 32-bit
// word, so that one load (or one gathered lane) tests both.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Intrinsics.h"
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

#ifdef CORVANE_X86

// The gate's test of eight keys at once, for AVX2 code: the keys hashed
// together, the gate's words gathered together.
class CGatheredBloom {
 public:
  __attribute__((target("avx2"))) explicit CGatheredBloom(const CBloomGate& gate)
      : m_words(reinterpret_cast<const int*>(gate.Words())),
        m_shift(_mm_cvtsi32_si128(static_cast<int>(gate.Shift()))) {}

  // Bit k: lane k of keys passes.
  __attribute__((target("avx2"), always_inline)) unsigned Passing(__m256i keys) const {
    const __m256i index = _mm256_srl_epi32(
        _mm256_mullo_epi32(keys, _mm256_set1_epi32(static_cast<int>(CBloomGate::kWordFactor))),
        m_shift);
    const __m256i h =
        _mm256_mullo_epi32(keys, _mm256_set1_epi32(static_cast<int>(CBloomGate::kBitFactor)));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i want = _mm256_or_si256(
        _mm256_sllv_epi32(one, _mm256_srli_epi32(h, 27)),
        _mm256_sllv_epi32(one, _mm256_and_si256(_mm256_srli_epi32(h, 22), _mm256_set1_epi32(31))));
    const __m256i words = _mm256_i32gather_epi32(m_words, index, 4);
    const __m256i pass = _mm256_cmpeq_epi32(_mm256_and_si256(words, want), want);
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(pass)));
  }

 private:
  const int* m_words;
  __m128i m_shift;
};

#endif
