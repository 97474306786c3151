// Lists of any size: tables for the keywords of one, two and three bytes, and
// for the longer ones a gate on their first four bytes, then a lookup by those
// four bytes of the keywords that share them, in list order.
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
  // entries: distinct, sorted by their first four bytes, then by index.
  void Build(const std::vector<KeywordEntry>& entries, const char* pool, EVectorLevel level);
  void Scan(CMatchScan& scan) const;

  bool HasShort() const { return m_has1 || m_has2 || m_has3; }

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

  void BuildShort(const KeywordEntry& e, const char* pool);
  void BuildLong(const std::vector<KeywordEntry>& longEntries, const char* pool);
  template <bool kShort, bool kGate2>
  void ScanBytes(CMatchScan& scan) const;
  void ScanGathered(CMatchScan& scan) const;
  void VerifyLong(CMatchScan& scan, size_t pos, uint32_t prefix) const;
  int Lookup3(uint32_t key) const;

  int32_t m_min1[256];            // keywords of one byte
  std::vector<int32_t> m_min2;    // keywords of two bytes, by their 16-bit value
  std::vector<uint32_t> m_keys3;  // keywords of three bytes: open addressing
  std::vector<int32_t> m_min3;
  std::vector<uint64_t> m_gate2;  // first two bytes of every keyword of 2+ bytes
  CBloomGate m_gate4;             // first four bytes of the long keywords
  std::vector<Group> m_groups;
  unsigned m_groupShift = 32;
  std::vector<KeywordEntry> m_entries;
  bool m_has1 = false, m_has2 = false, m_has3 = false, m_hasLong = false;
  bool m_useGate2 = false, m_useGather = false;
};
