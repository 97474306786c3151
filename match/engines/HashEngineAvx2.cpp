// The hash engine's gate gathered eight positions at a time with AVX2.
#include "BloomGateAvx2.h"
#include "HashEngine.h"

#ifdef CORVANE_X86

// The gate of the long keywords for eight positions at a time: their
// four-byte windows, hashed together, the gate's bits gathered together.
CORVANE_AVX2 void CHashEngine::ScanGathered(CMatchScan& scan, size_t i) const {
  const __m256i windows = _mm256_setr_epi8(0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6,  //
                                           4, 5, 6, 7, 5, 6, 7, 8, 6, 7, 8, 9, 7, 8, 9, 10);
  const CGatheredBloom gate(m_gate4);
  const unsigned char* t = scan.text;
  const size_t n = scan.length;
  for (; i + 16 <= n; i += 8) {
    // Once a line, ahead: a prefetch never faults, past the text too.
    if ((i & 63) < 8) __builtin_prefetch(t + i + 4096);
    const __m256i bytes =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)));
    unsigned mask = gate.Passing(_mm256_shuffle_epi8(bytes, windows));
    if (mask == 0) continue;
    do {
      const int k = __builtin_ctz(mask);
      mask &= mask - 1;
      VerifyLong(scan, i + k, LoadWord32(t + i + k));
      if (scan.Done()) return;
    } while (mask != 0);
    if (LowOnly(scan)) return ScanLow(scan, i + 8);
  }
  ScanBytes<false>(scan, i);
}

#endif
