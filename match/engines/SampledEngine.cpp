#include "SampledEngine.h"

#include <algorithm>

namespace {

inline uint32_t Load24(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

}  // namespace

void CSampledEngine::Build(const CEngineInput& input) {
  static constexpr CKernel<BloomKernel> kernels[] = {
#ifdef CORVANE_X86
      {EVectorLevel::kAvx2, &CSampledEngine::ScanGathered},
#endif
      {EVectorLevel::kScalar, &CSampledEngine::ScanBloom},
  };
  const std::vector<KeywordEntry>& entries = input.entries;
  const char* pool = input.pool;
  m_verifier.Build(input);
  m_gate = CPieceGate();
  m_bloom = CBloomGate();
  m_rare.Build(entries, pool, input.level);
  m_stride = static_cast<unsigned>(std::min<size_t>(kMaxStride, input.shortest - 2));
  // Past about one passing slot in a hundred bytes, the loads of the piece
  // gate lose to the Bloom gate's two bits.
  const size_t pieces = entries.size() * m_stride;
  m_useBloom = pieces * 100 > CPieceGate::SlotsFor(pieces) * m_stride;
  m_scanBloom = PickKernel(kernels, input.level);
  if (m_useBloom) {
    m_stride = std::min(m_stride, kMaxBloomStride);
    m_bloom.Reset(entries.size() * m_stride);
  } else {
    m_gate.Reset(pieces);
  }
  for (const KeywordEntry& e : entries) {
    const unsigned char* k = reinterpret_cast<const unsigned char*>(pool + e.offset);
    for (unsigned j = 0; j < m_stride; ++j) {
      if (m_useBloom) {
        m_bloom.Add(Load24(k + j));
      } else {
        m_gate.Add(k + j);
      }
    }
  }
}

// Samples from any position on cover every match that starts there.
void CSampledEngine::Scan(CMatchScan& scan) const {
  if (m_rare.Active() && !m_rare.Any(scan.text, scan.length)) return;
  const size_t from = m_stride >= kLeadlessStride ? 0 : m_verifier.ScanLed(scan);
  if (from >= scan.length || scan.Done()) return;
  if (m_useBloom) return (this->*m_scanBloom)(scan, from, from);
  switch (m_gate.SlotBits()) {
#define CORVANE_SLOT_BITS(b) \
  case b: return ScanFrom<b>(scan, from);
    CORVANE_SLOT_BITS(12) CORVANE_SLOT_BITS(13) CORVANE_SLOT_BITS(14) CORVANE_SLOT_BITS(15)
    CORVANE_SLOT_BITS(16) CORVANE_SLOT_BITS(17) CORVANE_SLOT_BITS(18)
#undef CORVANE_SLOT_BITS
  }
}

// Four samples a round, their slots or-ed: nearly every round fails. A block
// of rounds notes which passed in one mask, with no branch and nothing that
// waits on an earlier round, and only then looks at them, each round's
// samples through both levels at once: branches that the gate's loop would
// mispredict cost more than the loop.
template <unsigned kSlotBits>
void CSampledEngine::ScanFrom(CMatchScan& scan, size_t from) const {
  const unsigned char* t = scan.text;
  const size_t n = scan.length, stride = m_stride, round = 4 * stride;
  const uint8_t* slots = m_gate.Slots();
  auto test = [slots](const unsigned char* p) {
    return CPieceGate::Slot<kSlotBits>(slots, LoadWord32(p));
  };
  size_t s = from;
  // A round reads up to s + 3 * stride + 4.
  while (s + 3 * stride + 4 <= n) {
    // Dividing only for the last block: a division costs as much as rounds.
    const size_t left = n - 3 * stride - 4 - s;
    const size_t rounds = left >= 63 * round ? 64 : left / round + 1;
    uint64_t passed = 0;  // round r at bit rounds - 1 - r
    for (size_t r = 0, at = s; r < rounds; ++r, at += round) {
      const unsigned any = test(t + at) | test(t + at + stride) | test(t + at + 2 * stride) |
                           test(t + at + 3 * stride);
      passed = passed << 1 | (any & 1);
    }
    while (passed != 0) {
      const unsigned high = 63 - static_cast<unsigned>(__builtin_clzll(passed));
      passed &= ~(uint64_t(1) << high);
      const size_t at = s + (rounds - 1 - high) * round;
      unsigned samples = 0;  // bit k: sample k passes both levels
      for (unsigned k = 0; k < 4; ++k) {
        samples |= CPieceGate::Passes<kSlotBits>(slots, LoadWord32(t + at + k * stride)) << k;
      }
      for (; samples != 0; samples &= samples - 1) {
        VerifyAround(scan, at + static_cast<unsigned>(__builtin_ctz(samples)) * stride, from);
        if (scan.Done()) return;
      }
    }
    s += rounds * round;
  }
  for (; s + 3 <= n; s += stride) {
    if (m_gate.Passes(Load24(t + s)) == 0) continue;
    VerifyAround(scan, s, from);
    if (scan.Done()) return;
  }
}

// From a sample position on (a multiple of the stride). Four samples a round
// with one branch: nearly all fail the gate.
void CSampledEngine::ScanBloom(CMatchScan& scan, size_t s, size_t floor) const {
  const unsigned char* t = scan.text;
  const size_t n = scan.length, stride = m_stride;
  const uint32_t* words = m_bloom.Words();
  const unsigned shift = m_bloom.Shift();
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
      if ((pass >> k) & 1) VerifyAround(scan, s + k * stride, floor);
      if (scan.Done()) return;
    }
  }
  for (; s + 3 <= n; s += stride) {
    if (!passes(t + s)) continue;
    VerifyAround(scan, s, floor);
    if (scan.Done()) return;
  }
}
