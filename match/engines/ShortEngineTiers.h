// The short engine's scan by its tiers of pair masks, written once for every
// vector width: ShortEngineSsse3.cpp includes it with 16-byte masks and
// ShortEngineAvx2.cpp with 32-byte ones, each with CORVANE_TARGET set to its
// instruction set's target attribute. What it defines is each file's own (an
// unnamed namespace), so the two builds of it never meet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "MatchScan.h"
#include "ShortEngine.h"

#ifndef CORVANE_TARGET
#error "ShortEngineTiers.h: define CORVANE_TARGET as the including file's target attribute"
#endif

namespace {

using CTiers = std::vector<CShortEngine::CTier>;

// The narrowest tier from `from` on for a scan whose best index is best.
inline size_t TierFor(const CTiers& tiers, int best, size_t from) {
  while (from + 1 < tiers.size() && best <= tiers[from + 1].limit) ++from;
  return from;
}

// From i on; returns where the plain loop takes over, or scan.length when
// done. Masks: the tiers' masks loaded for the vector width, Masks::kWidth
// positions a round, whose Passing(m, p) reads p[0, kWidth + 2). visit(scan,
// base, mask) visits the positions of mask's bits from base on and says
// whether the scan is done.
//
// A hit that lowers the best index may let a narrower tier's masks take over;
// they are loaded once for every round until the next such hit. The last
// round ends where the text's last position with two bytes after it does,
// past what the one before it saw.
template <class Masks, class Visit>
CORVANE_TARGET size_t ScanTiers(const CTiers& tiers, CMatchScan& scan, size_t i, Visit visit) {
  constexpr size_t kWidth = Masks::kWidth, kReads = kWidth + 2;
  const unsigned char* t = scan.text;
  const size_t n = scan.length;
  for (size_t tier = TierFor(tiers, scan.best, 0);;) {
    const Masks m(tiers[tier].masks);
    size_t next = tier;
    for (; i + kReads <= n && next == tier; i += kWidth) {
      const uint32_t mask = Passing(m, t + i);
      if (mask == 0) continue;
      if (visit(scan, i, mask)) return n;
      next = TierFor(tiers, scan.best, tier);
    }
    if (next != tier) {
      tier = next;
      continue;
    }
    if (n < kReads || i + 2 >= n) return i;
    const size_t at = n - kReads;
    const uint32_t mask = Passing(m, t + at) & ~((uint32_t(1) << (i - at)) - 1);
    return mask != 0 && visit(scan, at, mask) ? n : n - 2;
  }
}

}  // namespace
