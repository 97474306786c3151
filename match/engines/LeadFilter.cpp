#include "LeadFilter.h"

#include <algorithm>
#include <cstring>

void CLeadFilter::Build(const std::vector<KeywordEntry>& entries, const char* pool,
                        EVectorLevel level) {
  m_masks = CNibbleMasks();
  m_active = false;
#ifdef CORVANE_X86
  m_active = level >= EVectorLevel::kAvx2 && !entries.empty();
#else
  (void)level;
#endif
  // Neighbours in byte order share a bucket, so that each bucket's masks
  // stay as narrow as the list allows. The masks CNibbleMasks::Add would
  // make, a byte at a time rather than all sixteen nibbles of each: a long
  // list would otherwise spend more here than on the rest of its build.
  uint8_t everyNibble[3] = {};  // buckets with a keyword too short for the offset
  for (size_t i = 0; i < entries.size(); ++i) {
    const KeywordEntry& e = entries[i];
    const auto* keyword = reinterpret_cast<const unsigned char*>(pool + e.offset);
    const uint8_t bit = static_cast<uint8_t>(1u << (i * 8 / entries.size()));
    for (size_t offset = 0; offset < 3; ++offset) {
      if (offset >= e.length) {
        everyNibble[offset] |= bit;
        continue;
      }
      m_masks.table[offset][0][keyword[offset] & 15] |= bit;
      m_masks.table[offset][1][keyword[offset] >> 4] |= bit;
    }
  }
  for (size_t offset = 0; offset < 3; ++offset) {
    for (uint8_t& buckets : m_masks.table[offset][0]) buckets |= everyNibble[offset];
    for (uint8_t& buckets : m_masks.table[offset][1]) buckets |= everyNibble[offset];
  }
}

#ifdef CORVANE_X86

__attribute__((target("avx2"))) size_t CLeadFilter::Passing(const unsigned char* t, size_t n,
                                                            size_t from, size_t to,
                                                            uint32_t* out) const {
  const CMasks256 m(m_masks);
  size_t count = 0;
  // Bits of positions from `at` on that pass; false when too many do.
  auto take = [&](size_t at, uint64_t mask) {
    if (to - at < 64) mask &= (uint64_t(1) << (to - at)) - 1;
    if (count + static_cast<size_t>(__builtin_popcountll(mask)) > kMaxPassing) return false;
    for (; mask != 0; mask &= mask - 1) out[count++] = static_cast<uint32_t>(at + __builtin_ctzll(mask));
    return true;
  };
  size_t i = from;
  for (; i < to && i + 66 <= n; i += 64) {
    const __m256i r0 = Block256(m, t + i);
    const __m256i r1 = Block256(m, t + i + 32);
    const __m256i any = _mm256_or_si256(r0, r1);
    if (_mm256_testz_si256(any, any)) continue;
    if (!take(i, uint64_t(NonZero256(r1)) << 32 | NonZero256(r0))) return kMaxPassing + 1;
  }
  if (i < to) {
    // The last bytes through a zero-padded copy, so no load reads past the text.
    unsigned char tail[64 + 34] = {};
    std::memcpy(tail, t + i, n - i);  // at most 65 bytes
    const uint64_t mask = uint64_t(NonZero256(Block256(m, tail + 32))) << 32 | NonZero256(Block256(m, tail));
    if (!take(i, mask)) return kMaxPassing + 1;
  }
  return count;
}

#else

size_t CLeadFilter::Passing(const unsigned char*, size_t, size_t, size_t, uint32_t*) const {
  return kMaxPassing + 1;
}

#endif
