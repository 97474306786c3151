// The compiled form of the keyword list. One pass over a text answers what a
// search for every keyword in list order would answer, whatever the list size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform.h"

class CKeywordMatcher {
 public:
  CKeywordMatcher();

  // Replaces what the matcher knows with this list. Not safe against readers
  // running at the same time: build before the list is published.
  void Build(const CStringArray& keywords);

  // Lowest list index whose keyword occurs in text at a character boundary of
  // the ANSI code page, comparing bytes; -1 when none does. An empty keyword
  // is found in any text that is not empty. Safe to call from many threads.
  int FindFirst(const char* text, size_t length) const;

 private:
  struct Entry {
    int32_t index;    // position in the list
    uint32_t offset;  // into m_pool
    uint32_t length;
  };
  // The keywords (4 bytes or longer) that share their first four bytes.
  struct Group {
    uint32_t prefix;
    uint32_t begin;  // into m_entries, sorted by index
    uint32_t count;  // 0: free slot
  };
  class CScan;

  void BuildShort(const Entry& e);
  void BuildLong(std::vector<Entry>& longEntries);
  void BuildTeddy(std::vector<Entry> entries);

  template <bool kShort, bool kGate2>
  void ScanHash(CScan& scan) const;
  void ScanTeddy(CScan& scan) const;
  void ScanTeddy128(CScan& scan, size_t from) const;
  void ScanTeddy256(CScan& scan) const;
  void ScanGate256(CScan& scan) const;
  static bool HasGather();
  void VerifyLong(CScan& scan, size_t pos, uint32_t prefix) const;
  bool VisitHits(CScan& scan, size_t base, const uint8_t* hits, unsigned mask) const;
  void VerifyBucket(CScan& scan, size_t pos, unsigned buckets) const;
  int Lookup3(uint32_t key) const;

  bool m_lead[256];
  int m_empty;   // first empty keyword, or -1
  int m_lowest;  // lowest index the byte engines can report
  std::string m_pool;

  // Hash engine, for lists of any size.
  int32_t m_min1[256];          // keywords of one byte
  std::vector<int32_t> m_min2;  // keywords of two bytes, by their 16-bit value
  std::vector<uint32_t> m_keys3;  // keywords of three bytes: open addressing
  std::vector<int32_t> m_min3;
  std::vector<uint64_t> m_gate2;  // first two bytes of every keyword of 2+ bytes
  std::vector<uint32_t> m_gate4;  // hashed first four bytes of the long keywords
  unsigned m_gate4Shift;
  std::vector<Group> m_groups;
  unsigned m_groupShift;
  std::vector<Entry> m_entries;
  bool m_has1, m_has2, m_has3, m_hasLong, m_useGate2, m_useGather;

  // Nibble-mask engine, for short lists on processors with byte shuffles.
  bool m_useTeddy;
  alignas(16) uint8_t m_nibbles[3][2][16];  // [offset][low, high][nibble] -> buckets
  std::vector<Entry> m_buckets[8];
};

// Whether this processor runs the nibble-mask engine; tests use it to know
// which engine a short list gets.
bool KeywordMatcherHasByteShuffle();
