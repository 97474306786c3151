// Lists of any size of keywords of four bytes or more: a gate on their first
// four bytes, then a lookup by those four bytes of the keywords that share
// them, in list order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "BloomGate.h"
#include "KeywordEntry.h"
#include "MatchScan.h"
#include "VectorLevel.h"

class CHashEngine {
 public:
  // entries: distinct, four bytes or longer, sorted by their first four
  // bytes, then by index.
  void Build(const std::vector<KeywordEntry>& entries, const char* pool, EVectorLevel level);
  void Scan(CMatchScan& scan) const;

  // Offers the first keyword of four bytes or more found at pos, if any.
  // Positions must come in increasing order; pos + 4 <= scan.length.
  void VerifyLongAt(CMatchScan& scan, size_t pos) const {
    const uint32_t w = LoadWord32(scan.text + pos);
    if (m_gate4.Passes(w)) VerifyLong(scan, pos, w);
  }

 private:
  // The keywords (4 bytes or longer) that share their first four bytes.
  struct Group {
    uint32_t prefix;
    uint32_t begin;  // into m_entries, sorted by index
    uint32_t count;  // 0: free slot
  };

  template <bool kGate2>
  void ScanBytes(CMatchScan& scan) const;
  void ScanGathered(CMatchScan& scan) const;
  void VerifyLong(CMatchScan& scan, size_t pos, uint32_t prefix) const;

  std::vector<uint64_t> m_gate2;  // first two bytes of every keyword
  CBloomGate m_gate4;             // first four bytes of every keyword
  std::vector<Group> m_groups;
  unsigned m_groupShift = 32;
  std::vector<KeywordEntry> m_entries;
  bool m_hasLong = false;
  bool m_useGate2 = false, m_useGather = false;
};
