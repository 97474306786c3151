// A reject-first gate in front of the engines for lists of any size: the
// nibble masks of every keyword's first three bytes, 64 text positions a
// round. Where a list's first bytes are rare in a text (ASCII keywords in a
// hanzi page, hanzi keywords in markup) it rejects nearly every position at
// about the speed of a copy; where they are common it gives up within a round
// or two, and the engine behind it scans the rest as it would alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "KeywordEntry.h"
#include "MatchScan.h"
#include "NibbleMasks.h"
#include "VectorLevel.h"

class CLeadFilter {
 public:
  // Positions a window hands on at most before the filter gives up on it:
  // beyond one in 32, the engine's own gate is cheaper than one lookup each.
  static constexpr size_t kWindow = 1024;
  static constexpr size_t kMaxPassing = kWindow / 32;

  // entries: sorted by their first bytes. Active only with AVX2.
  void Build(const std::vector<KeywordEntry>& entries, const char* pool, EVectorLevel level);
  bool Active() const { return m_passing != nullptr; }

  // The positions p in [from, to) whose three bytes pass, in order, into
  // out[0, kMaxPassing); their number, or kMaxPassing + 1 when more pass.
  // to + 3 <= length: every position tested has its three bytes in the text.
  size_t Passing(const unsigned char* text, size_t length, size_t from, size_t to,
                 uint32_t* out) const {
    return m_passing(m_masks, text, length, from, to, out, kMaxPassing);
  }

  // Hands visit the passing positions below end (end + 3 <= scan.length), in
  // order, window by window, until the scan is done or a window has too many.
  // Returns where it gave up, from which an engine must scan on; end when it
  // saw every position below end; scan.length when the scan is done.
  template <typename Visit>
  size_t Scan(CMatchScan& scan, size_t end, Visit visit) const {
    if (m_passing == nullptr) return 0;
    uint32_t passing[kMaxPassing];
    for (size_t w = 0; w < end; w += kWindow) {
      const size_t count = Passing(scan.text, scan.length, w, std::min(end, w + kWindow), passing);
      if (count > kMaxPassing) return w;
      for (size_t k = 0; k < count; ++k) {
        visit(passing[k]);
        if (scan.Done()) return scan.length;
      }
    }
    return end;
  }

 private:
  CNibbleMasks m_masks;
  PassingPositionsKernel m_passing = nullptr;  // none: inactive
};
