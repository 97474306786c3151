// The keywords of one, two and three bytes of a list of any size. One table,
// by the two bytes at a text position, holds the lowest index of a keyword
// that may start there: a keyword of one byte counts for every byte after it,
// one of three bytes by its first two. A position is looked at only where that
// index beats the best one found so far, so that once a low index is found,
// however often the short keywords occur, hardly any position is.
// The lead filter goes first. Where it lets too much through, pair masks with
// byte shuffles, 16 or 32 positions a round, and only the positions they pass
// read the table. The masks come in tiers, each of the lower half of the
// keywords of the one before: once the best index is low, the masks of the
// few keywords below it let almost nothing through, where those of a hundred
// hanzi pass a position in fifteen. Without shuffles, plain loads of the table
// for four positions a round (gathering them cost more on processors whose
// gathers are slow). The masks' scan is written once (ShortEngineTiers.h) for
// ShortEngineSsse3.cpp and ShortEngineAvx2.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "EngineInput.h"
#include "KeywordEntry.h"
#include "LeadFilter.h"
#include "MatchScan.h"
#include "PairMasks.h"

class CShortEngine {
 public:
  // Any list of them.
  static bool Suits(size_t /*keywords*/, size_t /*shortest*/) { return true; }

  // input.entries: all of one to three bytes.
  void Build(const CEngineInput& input);
  void Scan(CMatchScan& scan) const;

  // The masks of the keywords below `limit`: what a scan may use while its
  // best index is at most limit.
  struct CTier {
    int32_t limit;
    CPairMasks masks;
  };

 private:
  void BuildTiers(const std::vector<KeywordEntry>& entries, const char* pool);
  void ScanFrom(CMatchScan& scan, size_t from) const;
  // The tiers' scans, one a vector width: from `from`; return where the
  // plain loop takes over, or scan.length when done.
  using TierKernel = size_t (CShortEngine::*)(CMatchScan& scan, size_t from) const;
  size_t ScanTiersSsse3(CMatchScan& scan, size_t from) const;
  size_t ScanTiersAvx2(CMatchScan& scan, size_t from) const;
  // Visits the positions of mask's bits from base on; whether the scan is done.
  bool VisitPassing(CMatchScan& scan, size_t base, uint32_t mask) const;
  // Offers the lowest keyword that starts at pos, if any beats the best.
  void VisitAt(CMatchScan& scan, size_t pos) const;
  int Lookup3(uint32_t key) const;

  int32_t m_min1[256];            // keywords of one byte
  std::vector<int32_t> m_gate;    // by two bytes: the lowest index that may start there
  std::vector<int32_t> m_min2;    // keywords of two bytes, by their 16-bit value
  std::vector<uint32_t> m_keys3;  // keywords of three bytes: open addressing
  std::vector<int32_t> m_min3;
  CLeadFilter m_lead;             // the first three bytes of every keyword
  std::vector<CTier> m_tiers;     // widest first; none without shuffles
  TierKernel m_scanTiers = nullptr;  // none without shuffles
  bool m_has2 = false, m_has3 = false;
};
