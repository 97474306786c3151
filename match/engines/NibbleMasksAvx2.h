// The nibble masks read with 32-byte shuffles: 32 text positions a block.
#pragma once

#include <cstdint>

#include "Intrinsics.h"
#include "NibbleMasks.h"

#ifdef CORVANE_X86

struct CMasks256 {
  CORVANE_AVX2 explicit CMasks256(const CNibbleMasks& m) {
    for (int k = 0; k < 3; ++k) {
      low[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m.table[k][0])));
      high[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m.table[k][1])));
    }
  }
  __m256i low[3], high[3];
};

CORVANE_AVX2 CORVANE_INLINE __m256i Offset256(const CMasks256& m, int k, const unsigned char* p) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
  return _mm256_and_si256(
      _mm256_shuffle_epi8(m.low[k], _mm256_and_si256(v, nibble)),
      _mm256_shuffle_epi8(m.high[k], _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
}

// Byte j: the buckets for which p + j passes. Reads p[0, 34).
CORVANE_AVX2 CORVANE_INLINE __m256i Block256(const CMasks256& m, const unsigned char* p) {
  return _mm256_and_si256(_mm256_and_si256(Offset256(m, 0, p), Offset256(m, 1, p)),
                          Offset256(m, 2, p));
}

// Bit j: byte j is not zero.
CORVANE_AVX2 CORVANE_INLINE uint32_t NonZero256(__m256i r) {
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(r, _mm256_setzero_si256())));
}

#endif
