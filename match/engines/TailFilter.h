// A reject-first gate on the ends of keywords of four bytes or more.
// Keywords that begin as much of a text does (its markup, or a character of
// its script) often end as it rarely does: where the lead filter gives up on
// their first bytes, their last ones may still reject nearly every position.
// Nibble masks of the last three bytes, 64 positions a round, then a bit by
// the last four for the positions that pass: the masks test each nibble
// alone and let through far more than the keywords' ends. The masks sort the
// keywords into up to eight buckets of neighbouring lengths, so that a
// position that passes names the few starts its keywords can have.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "KeywordEntry.h"
#include "MatchScan.h"
#include "NibbleMasks.h"
#include "VectorLevel.h"

class CTailFilter {
 public:
  // Positions a window hands on at most before the filter gives up on it:
  // beyond one in 16, the engine's own gate costs less than testing each.
  static constexpr size_t kWindow = 1024;
  static constexpr size_t kMaxPassing = kWindow / 16;

  // entries: any order, all four bytes or longer. Active only with AVX2.
  void Build(const std::vector<KeywordEntry>& entries, const char* pool, EVectorLevel level);
  bool Active() const { return m_passing != nullptr; }
  size_t Longest() const { return m_longest; }

  // Hands visit every start of a keyword whose last three bytes pass at a
  // position from `from` on, window by window, until the scan is done or a
  // window has too many. Starts come in no order and may lie before `from`.
  // Returns where it gave up: every keyword whose last three bytes begin
  // below it has been visited; scan.length when it saw them all.
  template <typename Visit>
  size_t Scan(CMatchScan& scan, size_t from, Visit visit) const {
    if (m_passing == nullptr || scan.length < 4) return from;
    const size_t end = scan.length - 2;
    uint32_t passing[kMaxPassing];
    for (size_t w = std::max<size_t>(from, 1); w < end; w += kWindow) {
      const size_t count = Passing(scan.text, scan.length, w, std::min(end, w + kWindow), passing);
      if (count > kMaxPassing) return w;
      for (size_t k = 0; k < count; ++k) {
        const unsigned char* p = scan.text + passing[k];
        if (!EndsOne(LoadWord32(p - 1))) continue;
        const size_t last = passing[k] + 3;
        for (unsigned b = Buckets(p); b != 0; b &= b - 1) {
          const unsigned bucket = static_cast<unsigned>(__builtin_ctz(b));
          for (uint32_t i = m_first[bucket]; i < m_first[bucket + 1]; ++i) {
            if (m_lengths[i] <= last) visit(last - m_lengths[i]);
          }
          if (scan.Done()) return scan.length;
        }
      }
    }
    return scan.length;
  }

 private:
  // The positions p in [from, to) whose three bytes pass the masks, in
  // order, into out[0, kMaxPassing); their number, or kMaxPassing + 1 when
  // more pass. to + 2 <= length.
  size_t Passing(const unsigned char* text, size_t length, size_t from, size_t to,
                 uint32_t* out) const {
    return m_passing(m_masks, text, length, from, to, out, kMaxPassing);
  }
  // The buckets whose masks the three bytes at p pass.
  unsigned Buckets(const unsigned char* p) const {
    unsigned buckets = 0xFF;
    for (unsigned k = 0; k < 3; ++k) buckets &= m_masks.Buckets(k, p[k]);
    return buckets;
  }
  // Whether four bytes may be the last four of a keyword: one bit a key,
  // about 64 bits for each.
  static constexpr unsigned kEndBits = 15;
  static uint32_t EndSlot(uint32_t w) { return (w * 0x9E3779B1u) >> (32 - kEndBits); }
  bool EndsOne(uint32_t w) const {
    const uint32_t slot = EndSlot(w);
    return (m_ends[slot >> 6] >> (slot & 63)) & 1;
  }

  CNibbleMasks m_masks;
  std::vector<uint64_t> m_ends;
  std::vector<uint32_t> m_lengths;  // bucket b's: [m_first[b], m_first[b + 1])
  uint32_t m_first[9] = {};
  size_t m_longest = 0;
  PassingPositionsKernel m_passing = nullptr;  // none: inactive
};
