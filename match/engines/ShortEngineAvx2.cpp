// The short engine's pair masks read with 32-byte shuffles: 32 positions a round.
#include "PairMasksAvx2.h"
#include "ShortEngine.h"

#ifdef CORVANE_X86

#define CORVANE_TARGET CORVANE_AVX2
#include "ShortEngineTiers.h"

CORVANE_AVX2 size_t CShortEngine::ScanTiersAvx2(CMatchScan& scan, size_t from) const {
  return ScanTiers<CPairMasks256>(m_tiers, scan, from, [this](CMatchScan& s, size_t base, uint32_t mask) {
    return VisitPassing(s, base, mask);
  });
}

#endif
