// Short lists: every keyword's first three bytes folded into nibble masks of
// eight buckets, tested 16 or 32 text positions at a time with byte shuffles;
// a position whose buckets all pass is verified against those buckets.
// The scans: NibbleEngineSsse3.cpp, NibbleEngineAvx2.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "EngineInput.h"
#include "KeywordEntry.h"
#include "MatchScan.h"
#include "NibbleMasks.h"

class CNibbleEngine {
 public:
  // Above this many distinct keywords the masks let too much through.
  static constexpr size_t kMaxKeywords = 24;
  static bool Suits(size_t keywords, size_t /*shortest*/) { return keywords <= kMaxKeywords; }

  // input.level: kSsse3 or more.
  void Build(const CEngineInput& input);
  void Scan(CMatchScan& scan) const {
    if (m_scan != nullptr) (this->*m_scan)(scan);
  }

 private:
  using ScanKernel = void (CNibbleEngine::*)(CMatchScan& scan) const;
  void ScanSsse3(CMatchScan& scan) const;
  void ScanAvx2(CMatchScan& scan) const;
  bool VisitHits(CMatchScan& scan, size_t base, const uint8_t* hits, uint64_t mask) const;
  void VerifyBuckets(CMatchScan& scan, size_t pos, unsigned buckets) const;
  void ScanLastTwo(CMatchScan& scan) const;

  ScanKernel m_scan = nullptr;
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
