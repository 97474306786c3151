// Keywords of one to three bytes folded into tables of 256 bits that byte
// shuffles read for 16 or 32 text positions at once. A table answers for one
// byte of a position, or one byte made from two (a hash of the pair); its bit
// (row, col) is that byte's low nibble and high nibble. A position passes for
//  - a keyword of one byte: by its first byte;
//  - one of two bytes: by three hashes of its first two bytes, each in its
//    own table: a hundred hanzi fill a third of a table, so one hash lets a
//    third of a hanzi text through, three one position in fifteen (four cost
//    more than the fewer positions they pass save);
//  - one of three bytes: by three hashes of its first two bytes and by its
//    third byte, which tells a hanzi followed by a letter from one followed
//    by another hanzi.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Intrinsics.h"

struct CPairMasks {
  static constexpr int kHashes = 3;

  struct CTable {
    void Set(unsigned byte) { bits[byte >> 7][byte & 15] |= static_cast<uint8_t>(1u << (byte >> 4 & 7)); }
    alignas(16) uint8_t bits[2][16] = {};  // [high nibble 0-7, 8-15][low nibble] -> a bit per high nibble
  };

  // The byte hash h makes of a pair.
  static unsigned Hash(int h, unsigned b0, unsigned b1) {
    switch (h) {
      case 0: return (b0 & 15) | (b1 & 15) << 4;
      case 1: return ((b0 & 15) ^ (b1 >> 4)) | ((b0 >> 4) ^ (b1 & 15)) << 4;
      default: return (b0 + b1) & 255;
    }
  }

  void Add(const unsigned char* keyword, size_t length) {
    if (length == 1) {
      single.Set(keyword[0]);
      hasSingles = true;
      return;
    }
    CTable* tables = length == 2 ? pairs : triples;
    for (int h = 0; h < kHashes; ++h) tables[h].Set(Hash(h, keyword[0], keyword[1]));
    if (length == 2) {
      hasPairs = true;
    } else {
      third.Set(keyword[2]);
      hasTriples = true;
    }
  }

  // The tables by number: pairs' hashes, triples' hashes, third, single.
  static constexpr int kTables = 2 * kHashes + 2, kThird = 2 * kHashes, kSingle = kThird + 1;
  const CTable& Table(int k) const {
    return k < kHashes ? pairs[k] : k < kThird ? triples[k - kHashes] : k == kThird ? third : single;
  }

  CTable pairs[kHashes], triples[kHashes], third, single;
  bool hasPairs = false, hasTriples = false, hasSingles = false;
};

#ifdef CORVANE_X86

struct CPairMasks128 {
  __attribute__((target("ssse3"))) explicit CPairMasks128(const CPairMasks& m)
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
__attribute__((target("ssse3"), always_inline)) inline __m128i Bit128(const CPairMasks128& m, int k,
                                                                      __m128i b) {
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
__attribute__((target("ssse3"), always_inline)) inline __m128i Hashes128(const CPairMasks128& m,
                                                                         int first, __m128i v0,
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
__attribute__((target("ssse3"), always_inline)) inline uint32_t Passing128(const CPairMasks128& m,
                                                                          const unsigned char* p) {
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

struct CPairMasks256 {
  __attribute__((target("avx2"))) explicit CPairMasks256(const CPairMasks& m)
      : pairs(m.hasPairs), triples(m.hasTriples), singles(m.hasSingles) {
    for (int k = 0; k < CPairMasks::kTables; ++k) {
      low[k] = Broadcast(m.Table(k).bits[0]);
      high[k] = Broadcast(m.Table(k).bits[1]);
    }
  }
  __attribute__((target("avx2"))) static __m256i Broadcast(const uint8_t* bits) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(bits)));
  }
  __m256i low[CPairMasks::kTables], high[CPairMasks::kTables];
  bool pairs, triples, singles;
};

__attribute__((target("avx2"), always_inline)) inline __m256i Bit256(const CPairMasks256& m, int k,
                                                                     __m256i b) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i bitOf = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128,
                                         1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m256i row = _mm256_and_si256(b, nibble);
  const __m256i col = _mm256_and_si256(_mm256_srli_epi16(b, 4), nibble);
  const __m256i bits = _mm256_blendv_epi8(_mm256_shuffle_epi8(m.low[k], row),
                                          _mm256_shuffle_epi8(m.high[k], row), b);
  return _mm256_and_si256(bits, _mm256_shuffle_epi8(bitOf, col));
}

__attribute__((target("avx2"), always_inline)) inline __m256i Hashes256(const CPairMasks256& m,
                                                                        int first, __m256i v0,
                                                                        __m256i v1) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i swapped = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(v1, 4), nibble),
                                          _mm256_slli_epi16(_mm256_and_si256(v1, nibble), 4));
  const __m256i h0 =
      _mm256_or_si256(_mm256_and_si256(v0, nibble), _mm256_slli_epi16(_mm256_and_si256(v1, nibble), 4));
  __m256i r = _mm256_min_epu8(Bit256(m, first, h0), Bit256(m, first + 1, _mm256_xor_si256(v0, swapped)));
  return _mm256_min_epu8(r, Bit256(m, first + 2, _mm256_add_epi8(v0, v1)));
}

// Bit j: position p + j passes. Reads p[0, 34).
__attribute__((target("avx2"), always_inline)) inline uint32_t Passing256(const CPairMasks256& m,
                                                                         const unsigned char* p) {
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
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(r, _mm256_setzero_si256())));
}

#endif
