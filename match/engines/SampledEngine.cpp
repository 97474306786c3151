#include "SampledEngine.h"

#include <algorithm>

#include "Intrinsics.h"

namespace {

inline uint32_t Load24(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

}  // namespace

void CSampledEngine::Build(const std::vector<KeywordEntry>& entries, const char* pool,
                           size_t shortest, EVectorLevel level) {
  // Four samples of three bytes fill one 16-byte lane of the vector code.
  m_stride = static_cast<unsigned>(std::min<size_t>(4, shortest - 2));
  m_useGather = level >= EVectorLevel::kAvx2;
  m_gate.Reset(entries.size() * m_stride);
  for (const KeywordEntry& e : entries) {
    const unsigned char* k = reinterpret_cast<const unsigned char*>(pool + e.offset);
    for (unsigned j = 0; j < m_stride; ++j) m_gate.Add(Load24(k + j));
  }
}

void CSampledEngine::Scan(CMatchScan& scan, const CHashEngine& verifier) const {
  if (m_useGather) {
    ScanGathered(scan, verifier);
  } else {
    ScanFrom(scan, verifier, 0);
  }
}

// A keyword piece at sample s starts the keyword at s - j, j < stride.
inline void CSampledEngine::VerifyAround(CMatchScan& scan, const CHashEngine& verifier,
                                         size_t sample) const {
  const size_t first = sample + 1 >= m_stride ? sample + 1 - m_stride : 0;
  for (size_t p = first; p <= sample && p + 4 <= scan.length; ++p) {
    verifier.VerifyLongAt(scan, p);
    if (scan.Done()) return;
  }
}

// From a sample position on (a multiple of the stride). Four samples a round
// with one branch: nearly all fail the gate.
void CSampledEngine::ScanFrom(CMatchScan& scan, const CHashEngine& verifier, size_t s) const {
  const unsigned char* t = scan.text;
  const size_t n = scan.length, stride = m_stride;
  const uint32_t* words = m_gate.Words();
  const unsigned shift = m_gate.Shift();
  auto passes = [words, shift](const unsigned char* p) {
    const uint32_t key = Load24(p);
    const uint32_t bits = CBloomGate::BitsOf(key);
    return (words[CBloomGate::WordOf(key, shift)] & bits) == bits;
  };
  for (; s + 3 * stride + 3 <= n; s += 4 * stride) {
    const unsigned pass = passes(t + s) | passes(t + s + stride) << 1 |
                          passes(t + s + 2 * stride) << 2 | passes(t + s + 3 * stride) << 3;
    if (pass == 0) continue;
    for (unsigned k = 0; k < 4; ++k) {
      if ((pass >> k) & 1) VerifyAround(scan, verifier, s + k * stride);
      if (scan.Done()) return;
    }
  }
  for (; s + 3 <= n; s += stride) {
    if (!passes(t + s)) continue;
    VerifyAround(scan, verifier, s);
    if (scan.Done()) return;
  }
}

#ifdef CORVANE_X86

namespace {

// Eight samples at once: four from each 16-byte lane, hashed together, the
// gate's bits gathered together.
class CGatheredGate {
 public:
  __attribute__((target("avx2"))) CGatheredGate(const CBloomGate& gate, unsigned stride)
      : m_bloom(gate), m_half(4 * stride) {
    alignas(16) char pick[16];
    for (unsigned j = 0; j < 4; ++j) {
      for (unsigned b = 0; b < 3; ++b) pick[4 * j + b] = static_cast<char>(j * stride + b);
      pick[4 * j + 3] = static_cast<char>(0x80);  // zero: keys are three bytes
    }
    m_windows = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(pick)));
  }

  // Bit k: the sample at p + k * stride passes. Reads p[0, 4 * stride + 16).
  __attribute__((target("avx2"), always_inline)) unsigned Passing(const unsigned char* p) const {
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
__attribute__((target("avx2"))) void CSampledEngine::ScanGathered(
    CMatchScan& scan, const CHashEngine& verifier) const {
  const CGatheredGate gate(m_gate, m_stride);
  const unsigned char* t = scan.text;
  const size_t n = scan.length, stride = m_stride, step = 8 * stride;
  size_t i = 0;
  for (; i + step + 4 * stride + 16 <= n; i += 2 * step) {
    unsigned mask = gate.Passing(t + i) | gate.Passing(t + i + step) << 8;
    while (mask != 0) {
      const int k = __builtin_ctz(mask);
      mask &= mask - 1;
      VerifyAround(scan, verifier, i + k * stride);
      if (scan.Done()) return;
    }
  }
  ScanFrom(scan, verifier, i);
}

#else

void CSampledEngine::ScanGathered(CMatchScan& scan, const CHashEngine& verifier) const {
  ScanFrom(scan, verifier, 0);
}

#endif
