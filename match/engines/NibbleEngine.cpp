#include "NibbleEngine.h"

#include <algorithm>
#include <cstring>


void CNibbleEngine::Build(const CEngineInput& input) {
  static constexpr CKernel<ScanKernel> kernels[] = {
#ifdef CORVANE_X86
      {EVectorLevel::kAvx2, &CNibbleEngine::ScanAvx2},
      {EVectorLevel::kSsse3, &CNibbleEngine::ScanSsse3},
#endif
      {EVectorLevel::kScalar, nullptr},
  };
  const std::vector<KeywordEntry>& entries = input.entries;
  const char* pool = input.pool;
  m_scan = PickKernel(kernels, input.level);
  m_masks = CNibbleMasks();
  m_shortBuckets = 0;
  for (std::vector<KeywordEntry>& bucket : m_buckets) bucket.clear();
  for (std::vector<CHead>& heads : m_heads) heads.clear();
  if (entries.empty()) return;
  // Neighbours in byte order share a bucket, which keeps each bucket's masks
  // narrow; entries arrive sorted that way.
  const size_t buckets = std::min<size_t>(8, entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t b = i * buckets / entries.size();
    const KeywordEntry& e = entries[i];
    const unsigned char* k = reinterpret_cast<const unsigned char*>(pool + e.offset);
    m_masks.Add(k, e.length, static_cast<unsigned>(b));
    m_buckets[b].push_back(e);
    if (e.length < 3) m_shortBuckets |= 1u << b;
  }
  for (size_t b = 0; b < 8; ++b) {
    std::vector<KeywordEntry>& bucket = m_buckets[b];
    std::sort(bucket.begin(), bucket.end(),
              [](const KeywordEntry& x, const KeywordEntry& y) { return x.index < y.index; });
    for (const KeywordEntry& e : bucket) {
      unsigned char head[4] = {0, 0, 0, 0}, mask[4] = {0, 0, 0, 0};
      for (uint32_t j = 0; j < 4 && j < e.length; ++j) {
        head[j] = static_cast<unsigned char>(pool[e.offset + j]);
        mask[j] = 0xFF;
      }
      m_heads[b].push_back({LoadWord32(head), LoadWord32(mask)});
    }
  }
}

bool CNibbleEngine::VisitHits(CMatchScan& scan, size_t base, const uint8_t* hits,
                              uint64_t mask) const {
  do {
    const int j = __builtin_ctzll(mask);
    mask &= mask - 1;
    VerifyBuckets(scan, base + j, hits[j]);
    if (scan.Done()) return true;
  } while (mask != 0);
  return false;
}

void CNibbleEngine::VerifyBuckets(CMatchScan& scan, size_t pos, unsigned buckets) const {
  while (buckets != 0) {
    const int b = __builtin_ctz(buckets);
    buckets &= buckets - 1;
    const std::vector<KeywordEntry>& bucket = m_buckets[b];
    for (size_t k = 0; k < bucket.size(); ++k) {
      const KeywordEntry& e = bucket[k];
      if (e.index >= scan.best) break;
      // Most positions that pass the masks differ within four bytes: those
      // are told apart without a call.
      const CHead& h = m_heads[b][k];
      if (pos + 4 <= scan.length && (LoadWord32(scan.text + pos) & h.mask) != h.bytes) continue;
      if (pos + e.length <= scan.length &&
          std::memcmp(scan.text + pos, scan.pool + e.offset, e.length) == 0) {
        if (!scan.AtBoundary(pos)) return;  // nothing else can start here either
        scan.best = e.index;
        break;
      }
    }
  }
}

// Past the last position with three bytes only keywords under three bytes
// can start; the masks would read past the text there.
void CNibbleEngine::ScanLastTwo(CMatchScan& scan) const {
  if (m_shortBuckets == 0) return;
  for (size_t pos = scan.length >= 2 ? scan.length - 2 : 0; pos < scan.length; ++pos) {
    VerifyBuckets(scan, pos, m_shortBuckets);
    if (scan.Done()) return;
  }
}
