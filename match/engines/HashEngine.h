// Lists of any size of keywords of four bytes or more: a gate on their first
// four bytes, then a lookup by those four bytes of the keywords that share
// them, in list order. The gate gathered eight positions at a time:
// HashEngineAvx2.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BloomGate.h"
#include "EngineInput.h"
#include "KeywordEntry.h"
#include "LeadFilter.h"
#include "MatchScan.h"
#include "TailFilter.h"

class CHashEngine {
 public:
  // Any list of them.
  static bool Suits(size_t /*keywords*/, size_t /*shortest*/) { return true; }

  // input.entries: four bytes or longer.
  void Build(const CEngineInput& input);
  void Scan(CMatchScan& scan) const;

  // The lead filter's part of a scan: the positions it passes verified, as
  // far as it keeps rejecting nearly all. Returns where it gave up, from
  // which an engine must scan on; scan.length when it saw the whole text.
  size_t ScanLed(CMatchScan& scan) const;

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
    uint32_t begin;  // into m_entries, sorted by index; into m_splits when split
    uint32_t count;  // 0: free slot; kSplit set: split
  };
  // Many keywords that share their first four bytes often share more, as
  // markup or an address does: their group is compared once over the bytes
  // all of them share, then only those with the text's next byte are tried.
  static constexpr uint32_t kSplit = 0x80000000u;
  static constexpr uint32_t kSplitFrom = 9;
  struct Split {
    uint32_t begin;   // into m_entries: the group, its branches one after another
    uint32_t common;  // bytes every keyword of the group begins with
    int32_t whole;    // the list index of the keyword of exactly those bytes, or kNoKeyword
    int32_t lowest;   // the group's lowest list index
    uint32_t branch, branches;  // into m_branches
  };
  struct Branch {
    uint32_t byte;   // at offset common
    uint32_t begin;  // into m_entries, sorted by index
    uint32_t count;
  };

  template <bool kGate2>
  void ScanBytes(CMatchScan& scan, size_t from) const;
  // What the gate scans after the lead filter, from `from`: one a level.
  using ScanKernel = void (CHashEngine::*)(CMatchScan& scan, size_t from) const;
  void ScanPlain(CMatchScan& scan, size_t from) const;
  void ScanGathered(CMatchScan& scan, size_t from) const;  // AVX2
  void VerifyLong(CMatchScan& scan, size_t pos, uint32_t prefix) const;
  void VerifySplit(CMatchScan& scan, size_t pos, const Split& split) const;
  // Splits the group of entries [begin, end) of m_entries; returns its index in m_splits.
  uint32_t SplitGroup(size_t begin, size_t end, const char* pool);

  // Once a scan of a long list has found a keyword of a low index, only
  // lower ones count: the gate of the lowest few stands in for the gate of
  // all, one bit a key and 256 bits for each, tested without gathers; where
  // it passes, their first four bytes are looked up in cache before the
  // list's table in memory.
  static constexpr size_t kLowKeywords = 1024;
  static constexpr unsigned kLowBits = 18;
  static uint32_t LowSlot(uint32_t w) { return (w * 0x9E3779B1u) >> (32 - kLowBits); }
  bool LowOnly(const CMatchScan& scan) const { return scan.best <= m_lowLimit; }
  void ScanLow(CMatchScan& scan, size_t from) const;
  void VerifyLow(CMatchScan& scan, size_t pos, uint32_t prefix) const {
    if (std::binary_search(m_lowHeads.begin(), m_lowHeads.end(), prefix)) VerifyLong(scan, pos, prefix);
  }

  std::vector<uint64_t> m_gate2;  // first two bytes of every keyword
  CBloomGate m_gate4;             // first four bytes of every keyword
  CLeadFilter m_lead;             // first three bytes of every keyword
  std::vector<Group> m_groups;
  unsigned m_groupShift = 32;
  std::vector<KeywordEntry> m_entries;
  std::vector<Split> m_splits;
  std::vector<Branch> m_branches;
  int m_lowLimit = -1;              // the low gate holds every keyword below; -1: none
  std::vector<uint64_t> m_lowGate;  // first four bytes of those keywords
  std::vector<uint32_t> m_lowHeads;  // the same, sorted
  // Fewer still of the lowest may be told apart by their ends where their
  // heads are common in the text: the tail filter holds every keyword below
  // m_tailLimit (-1: none), the lowest kTailKeywords of a long list.
  static constexpr size_t kTailKeywords = 512;
  bool TailCovers(const CMatchScan& scan) const { return scan.best <= m_tailLimit; }
  // The tail filter's part of a scan from `from`: the starts it passes
  // verified, as far as it keeps rejecting nearly all. Returns where the low
  // gate must scan starts on from; scan.length when it saw the whole text.
  size_t ScanTail(CMatchScan& scan, size_t from) const;
  void BuildTail(const std::vector<KeywordEntry>& entries, const char* pool, EVectorLevel level);
  int m_tailLimit = -1;
  CTailFilter m_tail;
  bool m_hasLong = false;
  bool m_useGate2 = false;
  ScanKernel m_scanFrom = nullptr;
};
