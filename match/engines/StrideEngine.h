// Short lists of long keywords. A match of m bytes or more covers, wherever
// it starts, one text position of every (m - 3)-th, and the four bytes there
// are the keyword's at one of its first m - 3 offsets. So only those
// positions are tested, against a gate on those pieces of every keyword;
// where one passes, the keywords with that piece are compared where it puts
// their start. No vector code: a few instructions for every m - 3 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "EngineInput.h"
#include "KeywordEntry.h"
#include "MatchScan.h"

class CStrideEngine {
 public:
  static constexpr size_t kMaxKeywords = 24;
  // Below this the stride is too short to beat testing every position.
  static constexpr size_t kShortest = 8;
  static constexpr size_t kMaxStride = 64;

  static bool Suits(size_t keywords, size_t shortest) {
    return keywords <= kMaxKeywords && shortest >= kShortest;
  }

  void Build(const CEngineInput& input);
  void Scan(CMatchScan& scan) const;

 private:
  // Four bytes of a keyword at an offset below the stride.
  struct CPiece {
    uint32_t word;
    uint32_t offset;
    KeywordEntry entry;
  };
  void VerifyAt(CMatchScan& scan, size_t sample, uint32_t word) const;

  // One bit per hashed piece, about 500 bits for each: small enough for the
  // first-level cache, sparse enough that one sample in 500 passes by chance.
  static uint32_t Slot(uint32_t word, unsigned shift) { return (word * 0x9E3779B1u) >> shift; }
  bool Passes(uint32_t word) const {
    const uint32_t slot = Slot(word, m_shift);
    return (m_bits[slot >> 6] >> (slot & 63)) & 1;
  }

  size_t m_stride = 1;
  std::vector<uint64_t> m_bits;
  unsigned m_shift = 32;
  std::vector<CPiece> m_pieces;  // by word, then from the highest offset down
};
