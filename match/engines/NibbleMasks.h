// Masks by nibble over the first three bytes of keywords in up to eight
// buckets: a text position passes for bucket b when each of its three bytes,
// by its low nibble and by its high nibble, may be that byte of a keyword of
// the bucket. Byte shuffles test 16 or 32 positions at once: NibbleMasksSsse3.h,
// NibbleMasksAvx2.h.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The positions p in [from, to) whose three bytes pass some bucket, in order,
// into out[0, most); their number, or most + 1 when more pass. to + 2 <=
// length: every position tested has its three bytes in the text.
using PassingPositionsKernel = size_t (*)(const CNibbleMasks& masks, const unsigned char* text,
                                          size_t length, size_t from, size_t to, uint32_t* out,
                                          size_t most);

// That kernel at level: with AVX2 only (NibbleMasksAvx2.cpp); below, none,
// and a filter that would list the positions stays off.
PassingPositionsKernel PassingPositionsAt(EVectorLevel level);
size_t PassingPositionsAvx2(const CNibbleMasks& masks, const unsigned char* text, size_t length,
                            size_t from, size_t to, uint32_t* out, size_t most);
