// The nibble engine's scan with 16-byte shuffles: 16 positions a round.
#include <algorithm>
#include <cstring>

#include "NibbleEngine.h"
#include "NibbleMasksSsse3.h"

#ifdef CORVANE_X86

CORVANE_SSSE3 void CNibbleEngine::ScanSsse3(CMatchScan& scan) const {
  const CMasks128 m(m_masks);
  const unsigned char* t = scan.text;
  const size_t n = scan.length;
  size_t i = 0;
  const __m128i zero = _mm_setzero_si128();
  uint8_t hits[16];
  // A lambda would not inherit this function's target, so the hits are
  // stored before each call and it holds no vector.
  auto visit = [&](size_t at, unsigned mask) { return VisitHits(scan, at, hits, mask); };
  if (n >= 18) {
    for (; i + 18 <= n; i += 16) {
      const __m128i r = Block128(m, t + i);
      const unsigned mask = 0xFFFFu ^ static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(r, zero)));
      if (mask != 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(hits), r);
        if (visit(i, mask)) return;
      }
    }
    if (i + 3 <= n) {
      // One block that ends where the text does, past what was seen.
      const size_t at = n - 18;
      const __m128i r = Block128(m, t + at);
      const unsigned mask = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(r, zero))) &
                            0xFFFFu & ~((1u << (i - at)) - 1);
      if (mask != 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(hits), r);
        if (visit(at, mask)) return;
      }
    }
    return ScanLastTwo(scan);
  }
  // A short text through a zero-padded copy, so no load reads past it.
  unsigned char tail[16 + 18] = {};
  const size_t rest = n - i;  // at most 17
  std::memcpy(tail, t + i, rest);
  for (size_t j = 0; j < rest; j += 16) {
    const size_t count = std::min<size_t>(16, rest - j);
    const __m128i r = Block128(m, tail + j);
    const unsigned mask =
        ((1u << count) - 1) & ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(r, zero)));
    if (mask != 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(hits), r);
      if (visit(i + j, mask)) return;
    }
  }
}

#endif
