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
// gathers are slow).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KeywordEntry.h"
#include "LeadFilter.h"
#include "MatchScan.h"
#include "PairMasks.h"
#include "VectorLevel.h"

class CShortEngine {
 public:
  static bool IsShort(const KeywordEntry& e) { return e.length >= 1 && e.length <= 3; }

  // entries: distinct, all of one to three bytes.
  void Build(const std::vector<KeywordEntry>& entries, const char* pool, EVectorLevel level);
  void Scan(CMatchScan& scan) const;

 private:
  // The masks of the keywords below `limit`: what a scan may use while its
  // best index is at most limit.
  struct CTier {
    int32_t limit;
    CPairMasks masks;
  };

  void BuildTiers(const std::vector<KeywordEntry>& entries, const char* pool);
  void ScanFrom(CMatchScan& scan, size_t from) const;
  // From `from`; return where the plain loop takes over, or scan.length when
  // done.
  size_t Scan128(CMatchScan& scan, size_t from) const;
  size_t Scan256(CMatchScan& scan, size_t from) const;
  // The narrowest tier for a scan whose best index is best.
  size_t TierFor(int best, size_t from) const {
    while (from + 1 < m_tiers.size() && best <= m_tiers[from + 1].limit) ++from;
    return from;
  }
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
  EVectorLevel m_level = EVectorLevel::kScalar;
  bool m_has2 = false, m_has3 = false;
};
