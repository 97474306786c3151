// Mid-size lists whose keywords are all four bytes or longer: a match of at
// least m bytes covers, whatever its start, one position of every stride-th
// when the stride is at most m - 2, and the three bytes there are three
// consecutive bytes of the keyword. So only those positions are tested, with
// a gate on every three-byte piece a keyword has at its first stride offsets;
// where one passes, the positions it may have come from are verified by the
// four-byte gate and lookup of the hash engine.
//
// The gate is the piece gate, read with plain loads, while it rejects nearly
// every position; for lists with more pieces than it holds well, a Bloom
// gate of two bits a piece, gathered eight pieces at a time with AVX2
// (SampledEngineAvx2.cpp). When every keyword has a rare byte, a text without
// one is not scanned at all.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "BloomGate.h"
#include "EngineInput.h"
#include "HashEngine.h"
#include "KeywordEntry.h"
#include "MatchScan.h"
#include "PieceGate.h"
#include "RareBytes.h"

class CSampledEngine {
 public:
  // Above this many keywords, too many text positions pass the three-byte
  // gate; the four-byte gate at every position is faster.
  static constexpr size_t kMaxKeywords = 20000;

  // Whether a list whose shortest keyword has this many bytes gains from it.
  static bool Suits(size_t keywords, size_t shortest) {
    return keywords <= kMaxKeywords && shortest >= 4;
  }

  // input.entries: all at least four bytes long.
  void Build(const CEngineInput& input);
  void Scan(CMatchScan& scan) const;

 private:
  static constexpr unsigned kMaxStride = 8;
  // The Bloom gate's stride: four samples of three bytes fill one 16-byte
  // lane of the gathering code.
  static constexpr unsigned kMaxBloomStride = 4;
  // From this stride on the gate tests fewer positions than the lead filter
  // and costs less than it does.
  static constexpr unsigned kLeadlessStride = 4;
  // From position s on, verifying no position below it.
  template <unsigned kSlotBits>
  void ScanFrom(CMatchScan& scan, size_t s) const;
  // The same with the Bloom gate, from a sample position s on, verifying no
  // position below floor; one a level.
  using BloomKernel = void (CSampledEngine::*)(CMatchScan& scan, size_t s, size_t floor) const;
  void ScanBloom(CMatchScan& scan, size_t s, size_t floor) const;
  void ScanGathered(CMatchScan& scan, size_t s, size_t floor) const;  // AVX2
  // A keyword piece at sample s starts the keyword at s - j, j < stride.
  void VerifyAround(CMatchScan& scan, size_t sample, size_t floor) const {
    const size_t first = std::max(floor, sample + 1 >= m_stride ? sample + 1 - m_stride : 0);
    for (size_t p = first; p <= sample && p + 4 <= scan.length; ++p) {
      m_verifier.VerifyLongAt(scan, p);
      if (scan.Done()) return;
    }
  }

  // The four-byte gate and lookup that verify a sample, for the same entries.
  CHashEngine m_verifier;
  unsigned m_stride = 1;
  CPieceGate m_gate;
  CBloomGate m_bloom;
  CRareBytes m_rare;
  bool m_useBloom = false;
  BloomKernel m_scanBloom = nullptr;
};
