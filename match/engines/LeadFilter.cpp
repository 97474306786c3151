#include "LeadFilter.h"

#include <algorithm>

void CLeadFilter::Build(const std::vector<KeywordEntry>& entries, const char* pool,
                        EVectorLevel level) {
  m_masks = CNibbleMasks();
  m_passing = entries.empty() ? nullptr : PassingPositionsAt(level);
  // Neighbours in byte order share a bucket, so that each bucket's masks
  // stay as narrow as the list allows. The masks CNibbleMasks::Add would
  // make, with the offsets a keyword is too short for opened once for every
  // bucket rather than sixteen nibbles per keyword: a long list of short
  // keywords would otherwise spend more here than on the rest of its build.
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
      m_masks.AddByte(static_cast<unsigned>(offset), keyword[offset], bit);
    }
  }
  for (size_t offset = 0; offset < 3; ++offset) {
    for (uint8_t& buckets : m_masks.table[offset][0]) buckets |= everyNibble[offset];
    for (uint8_t& buckets : m_masks.table[offset][1]) buckets |= everyNibble[offset];
  }
}
