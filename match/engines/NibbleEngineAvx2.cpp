// The nibble engine's scan with 32-byte shuffles: 64 positions a round.
#include <algorithm>

#include "NibbleEngine.h"
#include "NibbleMasksAvx2.h"

#ifdef CORVANE_X86

// The same masks over 64 bytes a round, with one test for both halves; the
// last positions in blocks of 32 whose last one ends where the text does.
CORVANE_AVX2 void CNibbleEngine::ScanAvx2(CMatchScan& scan) const {
  const unsigned char* t = scan.text;
  const size_t n = scan.length;
  if (n < 34) return ScanSsse3(scan);
  const CMasks256 m(m_masks);
  uint8_t hits[64];
  size_t i = 0;
  for (; i + 66 <= n; i += 64) {
    __builtin_prefetch(t + i + 4096);  // a prefetch never faults, past the text too
    const __m256i r0 = Block256(m, t + i);
    const __m256i r1 = Block256(m, t + i + 32);
    if (_mm256_testz_si256(_mm256_or_si256(r0, r1), _mm256_or_si256(r0, r1))) continue;
    const uint64_t mask = uint64_t(NonZero256(r1)) << 32 | NonZero256(r0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(hits), r0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(hits + 32), r1);
    if (VisitHits(scan, i, hits, mask)) return;
  }
  // Every position with its three bytes in the text; a block that would
  // read past the end moves back and skips what the one before it saw.
  while (i + 3 <= n) {
    const size_t at = std::min(i, n - 34);
    const __m256i r = Block256(m, t + at);
    const uint32_t mask = NonZero256(r) & ~((uint32_t(1) << (i - at)) - 1);
    i = at + 32;
    if (mask == 0) continue;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(hits), r);
    if (VisitHits(scan, at, hits, mask)) return;
  }
  ScanLastTwo(scan);
}

#endif
