// The positions that pass the nibble masks, 64 a round with AVX2.
#include <cstring>

#include "NibbleMasksAvx2.h"

#ifdef CORVANE_X86

CORVANE_AVX2 size_t PassingPositionsAvx2(const CNibbleMasks& masks, const unsigned char* t,
                                         size_t n, size_t from, size_t to, uint32_t* out,
                                         size_t most) {
  const CMasks256 m(masks);
  size_t count = 0;
  // Bits of positions from `at` on that pass; false when too many do.
  auto take = [&](size_t at, uint64_t mask) {
    if (to - at < 64) mask &= (uint64_t(1) << (to - at)) - 1;
    if (count + static_cast<size_t>(__builtin_popcountll(mask)) > most) return false;
    for (; mask != 0; mask &= mask - 1) out[count++] = static_cast<uint32_t>(at + __builtin_ctzll(mask));
    return true;
  };
  size_t i = from;
  for (; i < to && i + 66 <= n; i += 64) {
    const __m256i r0 = Block256(m, t + i);
    const __m256i r1 = Block256(m, t + i + 32);
    const __m256i any = _mm256_or_si256(r0, r1);
    if (_mm256_testz_si256(any, any)) continue;
    if (!take(i, uint64_t(NonZero256(r1)) << 32 | NonZero256(r0))) return most + 1;
  }
  if (i < to) {
    // The last bytes through a zero-padded copy, so no load reads past the text.
    unsigned char tail[64 + 34] = {};
    std::memcpy(tail, t + i, n - i);  // at most 65 bytes
    const uint64_t mask = uint64_t(NonZero256(Block256(m, tail + 32))) << 32 | NonZero256(Block256(m, tail));
    if (!take(i, mask)) return most + 1;
  }
  return count;
}

#endif
