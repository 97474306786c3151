// The Bloom gate tested eight keys at a time with AVX2's gathers.
#pragma once

#include "BloomGate.h"
#include "Intrinsics.h"

#ifdef CORVANE_X86

// The gate's test of eight keys at once, for AVX2 code: the keys hashed
// together, the gate's words gathered together.
class CGatheredBloom {
 public:
  CORVANE_AVX2 explicit CGatheredBloom(const CBloomGate& gate)
      : m_words(reinterpret_cast<const int*>(gate.Words())),
        m_shift(_mm_cvtsi32_si128(static_cast<int>(gate.Shift()))) {}

  // Bit k: lane k of keys passes.
  CORVANE_AVX2 CORVANE_INLINE unsigned Passing(__m256i keys) const {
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
