// The pair masks read with 16-byte shuffles: 16 text positions a round.
#pragma once

#include <cstdint>

#include "Intrinsics.h"
#include "PairMasks.h"

#ifdef CORVANE_X86

struct CPairMasks128 {
  static constexpr size_t kWidth = 16;  // positions a round

  CORVANE_SSSE3 explicit CPairMasks128(const CPairMasks& m)
      : pairs(m.hasPairs), triples(m.hasTriples), singles(m.hasSingles) {
    for (int k = 0; k < CPairMasks::kTables; ++k) {
      low[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(m.Table(k).bits[0]));
      high[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(m.Table(k).bits[1]));
    }
  }
  __m128i low[CPairMasks::kTables], high[CPairMasks::kTables];
  bool pairs, triples, singles;
};

// Byte j: not zero when table k holds the bit of byte j of b. The bit stays
// where it is in its byte, so that tables' answers meet by their minimum.
CORVANE_SSSE3 CORVANE_INLINE __m128i Bit128(const CPairMasks128& m, int k, __m128i b) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i bitOf = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m128i row = _mm_and_si128(b, nibble), col = _mm_and_si128(_mm_srli_epi16(b, 4), nibble);
  // Bytes whose high nibble is 8 or more read the high half.
  const __m128i high = _mm_cmpgt_epi8(_mm_setzero_si128(), b);
  const __m128i bits = _mm_or_si128(_mm_andnot_si128(high, _mm_shuffle_epi8(m.low[k], row)),
                                    _mm_and_si128(high, _mm_shuffle_epi8(m.high[k], row)));
  return _mm_and_si128(bits, _mm_shuffle_epi8(bitOf, col));
}

// The three hashes of the pairs (v0, v1), in tables from `first` on.
CORVANE_SSSE3 CORVANE_INLINE __m128i Hashes128(const CPairMasks128& m, int first, __m128i v0,
                                               __m128i v1) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  // Hash 1 swaps the nibbles of v1: its high nibble meets v0's low one.
  const __m128i swapped = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v1, 4), nibble),
                                       _mm_slli_epi16(_mm_and_si128(v1, nibble), 4));
  const __m128i h0 = _mm_or_si128(_mm_and_si128(v0, nibble), _mm_slli_epi16(_mm_and_si128(v1, nibble), 4));
  __m128i r = _mm_min_epu8(Bit128(m, first, h0), Bit128(m, first + 1, _mm_xor_si128(v0, swapped)));
  return _mm_min_epu8(r, Bit128(m, first + 2, _mm_add_epi8(v0, v1)));
}

// Bit j: position p + j passes. Reads p[0, 18).
CORVANE_SSSE3 CORVANE_INLINE uint32_t Passing(const CPairMasks128& m, const unsigned char* p) {
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  __m128i r = _mm_setzero_si128();
  if (m.pairs) r = Hashes128(m, 0, v0, v1);
  if (m.triples) {
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    r = _mm_or_si128(r, _mm_min_epu8(Hashes128(m, CPairMasks::kHashes, v0, v1),
                                     Bit128(m, CPairMasks::kThird, v2)));
  }
  if (m.singles) r = _mm_or_si128(r, Bit128(m, CPairMasks::kSingle, v0));
  return 0xFFFFu ^ static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(r, _mm_setzero_si128())));
}

#endif
