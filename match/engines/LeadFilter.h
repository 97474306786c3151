// A reject-first gate in front of the engines for lists of any size: the
// nibble masks of every keyword's first three bytes, 64 text positions a
// round. Where a list's first bytes are rare in a text (ASCII keywords in a
// hanzi page, hanzi keywords in markup) it rejects nearly every position at
// about the speed of a copy; where they are common it gives up within a round
// or two, and the engine behind it scans the rest as it would alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KeywordEntry.h"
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
  bool Active() const { return m_active; }

  // The positions p in [from, to) whose three bytes pass, in order, into
  // out[0, kMaxPassing); their number, or kMaxPassing + 1 when more pass.
  // to + 3 <= length: every position tested has its three bytes in the text.
  size_t Passing(const unsigned char* text, size_t length, size_t from, size_t to,
                 uint32_t* out) const;

 private:
  CNibbleMasks m_masks;
  bool m_active = false;
};
