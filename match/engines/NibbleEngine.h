// Short lists: every keyword's first three bytes folded into nibble masks of
// eight buckets, tested 16 or 32 text positions at a time with byte shuffles;
// a position whose buckets all pass is verified against those buckets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KeywordEntry.h"
#include "MatchScan.h"
#include "NibbleMasks.h"
#include "VectorLevel.h"

class CNibbleEngine {
 public:
  // Above this many distinct keywords the masks let too much through.
  static constexpr size_t kMaxKeywords = 24;

  // entries: distinct, sorted by their first bytes. level: kSsse3 or kAvx2.
  void Build(const std::vector<KeywordEntry>& entries, const char* pool, EVectorLevel level);
  void Scan(CMatchScan& scan) const;

 private:
  void Scan128(CMatchScan& scan, size_t from) const;
  void Scan256(CMatchScan& scan) const;
  bool VisitHits(CMatchScan& scan, size_t base, const uint8_t* hits, uint64_t mask) const;
  void VerifyBuckets(CMatchScan& scan, size_t pos, unsigned buckets) const;
  void ScanLastTwo(CMatchScan& scan) const;

  bool m_avx2 = false;
  CNibbleMasks m_masks;
  // A keyword's first four bytes, as far as it has them.
  struct CHead {
    uint32_t bytes;
    uint32_t mask;
  };
  std::vector<KeywordEntry> m_buckets[8];  // each sorted by index
  std::vector<CHead> m_heads[8];           // of m_buckets, in the same order
  unsigned m_shortBuckets = 0;             // those with keywords under three bytes
};
