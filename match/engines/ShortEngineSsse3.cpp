// The short engine's pair masks read with 16-byte shuffles: 16 positions a round.
#include "PairMasksSsse3.h"
#include "ShortEngine.h"

#ifdef CORVANE_X86

#define CORVANE_TARGET CORVANE_SSSE3
#include "ShortEngineTiers.h"

CORVANE_SSSE3 size_t CShortEngine::ScanTiersSsse3(CMatchScan& scan, size_t from) const {
  return ScanTiers<CPairMasks128>(m_tiers, scan, from, [this](CMatchScan& s, size_t base, uint32_t mask) {
    return VisitPassing(s, base, mask);
  });
}

#endif
