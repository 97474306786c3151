// The pair masks read with 32-byte shuffles: 32 text positions a round.
#pragma once

#include <cstdint>

#include "Intrinsics.h"
#include "PairMasks.h"

#ifdef CORVANE_X86

// The tables of CPairMasks in registers, each 16-byte half held twice: _mm256_shuffle_epi8 looks
// up within its own 16-byte lane, so both lanes need the same half.
struct CPairMasks256 {
  static constexpr size_t kWidth = 32;  // positions a round

  CORVANE_AVX2 explicit CPairMasks256(const CPairMasks& m)
      : pairs(m.hasPairs), triples(m.hasTriples), singles(m.hasSingles) {
    for (int k = 0; k < CPairMasks::kTables; ++k) {
      low[k] = Broadcast(m.Table(k).bits[0]);
      high[k] = Broadcast(m.Table(k).bits[1]);
    }
  }
  CORVANE_AVX2 static __m256i Broadcast(const uint8_t* bits) {
    // The aligned load relies on the alignas(16) of CTable::bits; the second half, 16 bytes on, is
    // aligned too.
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(bits)));
  }
  __m256i low[CPairMasks::kTables], high[CPairMasks::kTables];
  bool pairs, triples, singles;
};

// As Bit128: byte j not zero when table k holds the bit of byte j of b.
CORVANE_AVX2 CORVANE_INLINE __m256i Bit256(const CPairMasks256& m, int k, __m256i b) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i bitOf = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128,
                                         1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m256i row = _mm256_and_si256(b, nibble);
  const __m256i col = _mm256_and_si256(_mm256_srli_epi16(b, 4), nibble);
  // The blend goes by the top bit of each byte of b, so high nibbles from 8 up read the high half.
  // For b = 0xC5, row is 5 and col 12: byte 5 of high[k] meets bitOf[12] = 16, the bit Set makes
  // as 1 << (12 & 7).
  const __m256i bits = _mm256_blendv_epi8(_mm256_shuffle_epi8(m.low[k], row),
                                          _mm256_shuffle_epi8(m.high[k], row), b);
  return _mm256_and_si256(bits, _mm256_shuffle_epi8(bitOf, col));
}

CORVANE_AVX2 CORVANE_INLINE __m256i Hashes256(const CPairMasks256& m, int first, __m256i v0,
                                              __m256i v1) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  // Xor with v0 then gives both nibbles of hash 1 at once: for the pair 0xB0, 0xA1, swapped is
  // 0x1A and the hash 0xAA, as CPairMasks::Hash has it.
  const __m256i swapped = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(v1, 4), nibble),
                                          _mm256_slli_epi16(_mm256_and_si256(v1, nibble), 4));
  const __m256i h0 =
      _mm256_or_si256(_mm256_and_si256(v0, nibble), _mm256_slli_epi16(_mm256_and_si256(v1, nibble), 4));
  // Not an and: two hits may have different bits set, and their and would be zero.
  __m256i r = _mm256_min_epu8(Bit256(m, first, h0), Bit256(m, first + 1, _mm256_xor_si256(v0, swapped)));
  return _mm256_min_epu8(r, Bit256(m, first + 2, _mm256_add_epi8(v0, v1)));
}

// Bit j: position p + j passes. Reads p[0, 34).
CORVANE_AVX2 CORVANE_INLINE uint32_t Passing(const CPairMasks256& m, const unsigned char* p) {
  const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  __m256i r = _mm256_setzero_si256();
  if (m.pairs) r = Hashes256(m, 0, v0, v1);
  if (m.triples) {
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
    r = _mm256_or_si256(r, _mm256_min_epu8(Hashes256(m, CPairMasks::kHashes, v0, v1),
                                           Bit256(m, CPairMasks::kThird, v2)));
  }
  if (m.singles) r = _mm256_or_si256(r, Bit256(m, CPairMasks::kSingle, v0));
  // The compare marks the positions that fail, hence the complement; all 32 bits are positions.
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(r, _mm256_setzero_si256())));
}

#endif
