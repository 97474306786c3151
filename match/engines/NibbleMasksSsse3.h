// The nibble masks read with 16-byte shuffles: 16 text positions a block.
#pragma once

#include <cstdint>

#include "Intrinsics.h"
#include "NibbleMasks.h"

#ifdef CORVANE_X86

struct CMasks128 {
  CORVANE_SSSE3 explicit CMasks128(const CNibbleMasks& m) {
    for (int k = 0; k < 3; ++k) {
      low[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.table[k][0]));
      high[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.table[k][1]));
    }
  }
  __m128i low[3], high[3];
};

// Byte j: the buckets of offset k's masks for which p + k + j passes.
CORVANE_SSSE3 CORVANE_INLINE __m128i Offset128(const CMasks128& m, int k, const unsigned char* p) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
  return _mm_and_si128(_mm_shuffle_epi8(m.low[k], _mm_and_si128(v, nibble)),
                       _mm_shuffle_epi8(m.high[k], _mm_and_si128(_mm_srli_epi16(v, 4), nibble)));
}

// Byte j: the buckets for which p + j passes. Reads p[0, 18). Written out
// rather than looped, so that the masks stay in registers.
CORVANE_SSSE3 CORVANE_INLINE __m128i Block128(const CMasks128& m, const unsigned char* p) {
  return _mm_and_si128(_mm_and_si128(Offset128(m, 0, p), Offset128(m, 1, p)),
                       Offset128(m, 2, p));
}

#endif
