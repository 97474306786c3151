// The sampled engine's Bloom gate gathered sixteen samples a round with AVX2.
#include "BloomGateAvx2.h"
#include "SampledEngine.h"

#ifdef CORVANE_X86

namespace {

// Eight samples at once: four from each 16-byte lane, hashed together, the
// gate's bits gathered together.
class CGatheredGate {
 public:
  CORVANE_AVX2 CGatheredGate(const CBloomGate& gate, unsigned stride)
      : m_bloom(gate), m_half(4 * stride) {
    alignas(16) char pick[16];
    for (unsigned j = 0; j < 4; ++j) {
      for (unsigned b = 0; b < 3; ++b) pick[4 * j + b] = static_cast<char>(j * stride + b);
      pick[4 * j + 3] = static_cast<char>(0x80);  // zero: keys are three bytes
    }
    m_windows = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(pick)));
  }

  // Bit k: the sample at p + k * stride passes. Reads p[0, 4 * stride + 16).
  CORVANE_AVX2 CORVANE_INLINE unsigned Passing(const unsigned char* p) const {
    const __m256i bytes = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + m_half)), 1);
    return m_bloom.Passing(_mm256_shuffle_epi8(bytes, m_windows));
  }

 private:
  CGatheredBloom m_bloom;
  __m256i m_windows;
  size_t m_half;
};

}  // namespace

// Sixteen samples a round, in two independent gathers, with one branch.
CORVANE_AVX2 void CSampledEngine::ScanGathered(CMatchScan& scan, size_t s, size_t floor) const {
  const CGatheredGate gate(m_bloom, m_stride);
  const unsigned char* t = scan.text;
  const size_t n = scan.length, stride = m_stride, step = 8 * stride;
  size_t i = s;
  for (; i + step + 4 * stride + 16 <= n; i += 2 * step) {
    unsigned mask = gate.Passing(t + i) | gate.Passing(t + i + step) << 8;
    while (mask != 0) {
      const int k = __builtin_ctz(mask);
      mask &= mask - 1;
      VerifyAround(scan, i + k * stride, floor);
      if (scan.Done()) return;
    }
  }
  ScanBloom(scan, i, floor);
}

#endif
