#include "SampledEngine.h"

#include <algorithm>

namespace {

inline uint32_t Load24(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

}  // namespace

void CSampledEngine::Build(const std::vector<KeywordEntry>& entries, const char* pool,
                           size_t shortest, EVectorLevel level) {
  (void)level;
  m_stride = static_cast<unsigned>(std::min<size_t>(kMaxStride, shortest - 2));
  m_gate.Reset(entries.size() * m_stride);
  for (const KeywordEntry& e : entries) {
    const unsigned char* k = reinterpret_cast<const unsigned char*>(pool + e.offset);
    for (unsigned j = 0; j < m_stride; ++j) m_gate.Add(k + j);
  }
}

// Samples from any position on cover every match that starts there.
void CSampledEngine::Scan(CMatchScan& scan, const CHashEngine& verifier) const {
  const size_t from = m_stride >= kLeadlessStride ? 0 : verifier.ScanLed(scan);
  if (from >= scan.length || scan.Done()) return;
  switch (m_gate.SlotBits()) {
#define CORVANE_SLOT_BITS(b) \
  case b: return ScanFrom<b>(scan, verifier, from);
    CORVANE_SLOT_BITS(12) CORVANE_SLOT_BITS(13) CORVANE_SLOT_BITS(14) CORVANE_SLOT_BITS(15)
    CORVANE_SLOT_BITS(16) CORVANE_SLOT_BITS(17) CORVANE_SLOT_BITS(18)
#undef CORVANE_SLOT_BITS
  }
}

// A keyword piece at sample s starts the keyword at s - j, j < stride.
inline void CSampledEngine::VerifyAround(CMatchScan& scan, const CHashEngine& verifier,
                                         size_t sample, size_t floor) const {
  const size_t first = std::max(floor, sample + 1 >= m_stride ? sample + 1 - m_stride : 0);
  for (size_t p = first; p <= sample && p + 4 <= scan.length; ++p) {
    verifier.VerifyLongAt(scan, p);
    if (scan.Done()) return;
  }
}

// Four samples a round, their words shifted to their bits and or-ed: nearly
// every round fails. A block of rounds notes which passed in one mask, with
// no branch and nothing that waits on an earlier round, and only then looks
// at them, so that the gate's loop never mispredicts.
template <unsigned kSlotBits>
void CSampledEngine::ScanFrom(CMatchScan& scan, const CHashEngine& verifier, size_t from) const {
  const unsigned char* t = scan.text;
  const size_t n = scan.length, stride = m_stride, round = 4 * stride;
  const uint8_t* slots = m_gate.Slots();
  auto test = [slots](const unsigned char* p) {
    return CPieceGate::Slot<kSlotBits>(slots, LoadWord32(p));
  };
  size_t s = from;
  // A round reads up to s + 3 * stride + 4.
  while (s + 3 * stride + 4 <= n) {
    const size_t rounds = std::min<size_t>(64, (n - 3 * stride - 4 - s) / round + 1);
    uint64_t passed = 0;  // round r at bit rounds - 1 - r
    for (size_t r = 0, at = s; r < rounds; ++r, at += round) {
      const unsigned any = test(t + at) | test(t + at + stride) | test(t + at + 2 * stride) |
                           test(t + at + 3 * stride);
      passed = passed << 1 | any;
    }
    while (passed != 0) {
      const unsigned high = 63 - static_cast<unsigned>(__builtin_clzll(passed));
      passed &= ~(uint64_t(1) << high);
      const size_t at = s + (rounds - 1 - high) * round;
      for (size_t k = 0; k < 4; ++k) {
        const uint32_t piece = LoadWord32(t + at + k * stride);
        if (CPieceGate::Slot<kSlotBits>(slots, piece) == 0 || !m_gate.Passes(piece)) continue;
        VerifyAround(scan, verifier, at + k * stride, from);
        if (scan.Done()) return;
      }
    }
    s += rounds * round;
  }
  for (; s + 3 <= n; s += stride) {
    if (!m_gate.Passes(Load24(t + s))) continue;
    VerifyAround(scan, verifier, s, from);
    if (scan.Done()) return;
  }
}
