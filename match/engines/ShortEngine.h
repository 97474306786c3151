// The keywords of one, two and three bytes of a list of any size. One table,
// by the two bytes at a text position, holds the lowest index of a keyword
// that may start there: a keyword of one byte counts for every byte after it,
// one of three bytes by its first two. A position is looked at only where that
// index beats the best one found so far, so that once a low index is found,
// however often the short keywords occur, hardly any position is. The lead
// filter goes first; where it lets too much through, plain loads of the
// table for four positions a round (gathering them cost more on processors
// whose gathers are slow).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KeywordEntry.h"
#include "LeadFilter.h"
#include "MatchScan.h"
#include "VectorLevel.h"

class CShortEngine {
 public:
  static bool IsShort(const KeywordEntry& e) { return e.length >= 1 && e.length <= 3; }

  // entries: distinct, all of one to three bytes.
  void Build(const std::vector<KeywordEntry>& entries, const char* pool, EVectorLevel level);
  void Scan(CMatchScan& scan) const;

 private:
  void ScanFrom(CMatchScan& scan, size_t from) const;
  // Offers the lowest keyword that starts at pos, if any beats the best.
  void VisitAt(CMatchScan& scan, size_t pos) const;
  int Lookup3(uint32_t key) const;

  int32_t m_min1[256];            // keywords of one byte
  std::vector<int32_t> m_gate;    // by two bytes: the lowest index that may start there
  std::vector<int32_t> m_min2;    // keywords of two bytes, by their 16-bit value
  std::vector<uint32_t> m_keys3;  // keywords of three bytes: open addressing
  std::vector<int32_t> m_min3;
  CLeadFilter m_lead;             // the first three bytes of every keyword
  bool m_has2 = false, m_has3 = false;
};
