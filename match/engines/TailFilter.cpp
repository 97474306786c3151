#include "TailFilter.h"

#include <cstring>

void CTailFilter::Build(const std::vector<KeywordEntry>& entries, const char* pool,
                        EVectorLevel level) {
  m_masks = CNibbleMasks();
  m_ends.clear();
  m_lengths.clear();
  std::fill(m_first, m_first + 9, 0);
  m_longest = 0;
  m_active = false;
#ifdef CORVANE_X86
  m_active = level >= EVectorLevel::kAvx2 && !entries.empty();
#else
  (void)level;
#endif
  if (!m_active) return;
  m_ends.assign((size_t(1) << kEndBits) / 64, 0);
  // Buckets by length, about as many keywords each, and every keyword of one
  // length in one bucket: a passing bucket then costs one start per length.
  std::vector<KeywordEntry> byLength = entries;
  std::sort(byLength.begin(), byLength.end(),
            [](const KeywordEntry& a, const KeywordEntry& b) { return a.length < b.length; });
  unsigned bucket = 0;
  for (size_t i = 0; i < byLength.size(); ++i) {
    const KeywordEntry& e = byLength[i];
    if (i == 0 || e.length != byLength[i - 1].length) {
      bucket = std::max(bucket, static_cast<unsigned>(i * 8 / byLength.size()));
      m_lengths.push_back(e.length);
      // The lengths so far belong to buckets up to this one.
      for (unsigned b = bucket + 1; b <= 8; ++b) m_first[b] = static_cast<uint32_t>(m_lengths.size());
    }
    const auto* last4 = reinterpret_cast<const unsigned char*>(pool + e.offset + e.length - 4);
    const uint32_t slot = EndSlot(LoadWord32(last4));
    m_ends[slot >> 6] |= uint64_t(1) << (slot & 63);
    const uint8_t bit = static_cast<uint8_t>(1u << bucket);
    for (size_t offset = 0; offset < 3; ++offset) {
      m_masks.table[offset][0][last4[1 + offset] & 15] |= bit;
      m_masks.table[offset][1][last4[1 + offset] >> 4] |= bit;
    }
    m_longest = std::max<size_t>(m_longest, e.length);
  }
}

#ifdef CORVANE_X86

__attribute__((target("avx2"))) size_t CTailFilter::Passing(const unsigned char* t, size_t n,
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

size_t CTailFilter::Passing(const unsigned char*, size_t, size_t, size_t, uint32_t*) const {
  return kMaxPassing + 1;
}

#endif
