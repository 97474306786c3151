#include "TailFilter.h"

void CTailFilter::Build(const std::vector<KeywordEntry>& entries, const char* pool,
                        EVectorLevel level) {
  m_masks = CNibbleMasks();
  m_ends.clear();
  m_lengths.clear();
  std::fill(m_first, m_first + 9, 0);
  m_longest = 0;
  m_passing = entries.empty() ? nullptr : PassingPositionsAt(level);
  if (m_passing == nullptr) return;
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
    for (unsigned offset = 0; offset < 3; ++offset) m_masks.AddByte(offset, last4[1 + offset], bit);
    m_longest = std::max<size_t>(m_longest, e.length);
  }
}
