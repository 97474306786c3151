// Masks by nibble over the first three bytes of keywords in up to eight
// buckets: a text position passes for bucket b when each of its three bytes,
// by its low nibble and by its high nibble, may be that byte of a keyword of
// the bucket. Byte shuffles test 16 or 32 positions at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Intrinsics.h"
#include "VectorLevel.h"

struct CNibbleMasks {
  // A keyword shorter than three bytes lets every byte pass where it has none.
  void Add(const unsigned char* keyword, size_t length, unsigned bucket) {
    const uint8_t bit = static_cast<uint8_t>(1u << bucket);
    for (unsigned offset = 0; offset < 3; ++offset) {
      if (offset < length) {
        AddByte(offset, keyword[offset], bit);
        continue;
      }
      for (int n = 0; n < 16; ++n) {
        table[offset][0][n] |= bit;
        table[offset][1][n] |= bit;
      }
    }
  }
  // Lets byte pass at offset for the buckets.
  void AddByte(unsigned offset, unsigned char byte, uint8_t buckets) {
    table[offset][0][byte & 15] |= buckets;
    table[offset][1][byte >> 4] |= buckets;
  }
  // The buckets for which byte passes at offset.
  uint8_t Buckets(unsigned offset, unsigned char byte) const {
    return table[offset][0][byte & 15] & table[offset][1][byte >> 4];
  }

  alignas(16) uint8_t table[3][2][16] = {};  // [offset][low, high][nibble] -> buckets
};

// Whether PassingPositions looks at the text at level, rather than answering
// that too many pass.
inline bool PassingPositionsRun(EVectorLevel level) {
#ifdef CORVANE_X86
  return level >= EVectorLevel::kAvx2;
#else
  (void)level;
  return false;
#endif
}

// The positions p in [from, to) whose three bytes pass some bucket, in order,
// into out[0, most); their number, or most + 1 when more pass. to + 2 <=
// length: every position tested has its three bytes in the text. With AVX2
// only: elsewhere it answers that too many pass.
size_t PassingPositions(const CNibbleMasks& masks, const unsigned char* text, size_t length,
                        size_t from, size_t to, uint32_t* out, size_t most);

#ifdef CORVANE_X86

struct CMasks128 {
  __attribute__((target("ssse3"))) explicit CMasks128(const CNibbleMasks& m) {
    for (int k = 0; k < 3; ++k) {
      low[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.table[k][0]));
      high[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.table[k][1]));
    }
  }
  __m128i low[3], high[3];
};

// Byte j: the buckets of offset k's masks for which p + k + j passes.
__attribute__((target("ssse3"), always_inline)) inline __m128i Offset128(const CMasks128& m, int k,
                                                                         const unsigned char* p) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
  return _mm_and_si128(_mm_shuffle_epi8(m.low[k], _mm_and_si128(v, nibble)),
                       _mm_shuffle_epi8(m.high[k], _mm_and_si128(_mm_srli_epi16(v, 4), nibble)));
}

// Byte j: the buckets for which p + j passes. Reads p[0, 18). Written out
// rather than looped, so that the masks stay in registers.
__attribute__((target("ssse3"), always_inline)) inline __m128i Block128(const CMasks128& m,
                                                                        const unsigned char* p) {
  return _mm_and_si128(_mm_and_si128(Offset128(m, 0, p), Offset128(m, 1, p)),
                       Offset128(m, 2, p));
}

struct CMasks256 {
  __attribute__((target("avx2"))) explicit CMasks256(const CNibbleMasks& m) {
    for (int k = 0; k < 3; ++k) {
      low[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m.table[k][0])));
      high[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m.table[k][1])));
    }
  }
  __m256i low[3], high[3];
};

__attribute__((target("avx2"), always_inline)) inline __m256i Offset256(const CMasks256& m, int k,
                                                                        const unsigned char* p) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
  return _mm256_and_si256(
      _mm256_shuffle_epi8(m.low[k], _mm256_and_si256(v, nibble)),
      _mm256_shuffle_epi8(m.high[k], _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
}

// Byte j: the buckets for which p + j passes. Reads p[0, 34).
__attribute__((target("avx2"), always_inline)) inline __m256i Block256(const CMasks256& m,
                                                                       const unsigned char* p) {
  return _mm256_and_si256(_mm256_and_si256(Offset256(m, 0, p), Offset256(m, 1, p)),
                          Offset256(m, 2, p));
}

// Bit j: byte j is not zero.
__attribute__((target("avx2"), always_inline)) inline uint32_t NonZero256(__m256i r) {
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(r, _mm256_setzero_si256())));
}

#endif
