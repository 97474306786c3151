#include "StrideEngine.h"

#include <algorithm>
#include <cstring>

#include "SlotHash.h"

void CStrideEngine::Build(const CEngineInput& input) {
  const size_t shortest = input.shortest;
  m_pieces.clear();
  // Any stride up to shortest - 3 finds every match; a longer one would
  // only fill the gate.
  m_stride = std::min<size_t>(kMaxStride, shortest > 3 ? shortest - 3 : 1);
  for (const KeywordEntry& e : input.entries) {
    const unsigned char* k = reinterpret_cast<const unsigned char*>(input.pool + e.offset);
    for (size_t j = 0; j < m_stride; ++j) {
      m_pieces.push_back({LoadWord32(k + j), static_cast<uint32_t>(j), e});
    }
  }
  // Within one sample, the highest offset first is the lowest start first:
  // the boundary walk only goes forward.
  std::sort(m_pieces.begin(), m_pieces.end(), [](const CPiece& a, const CPiece& b) {
    if (a.word != b.word) return a.word < b.word;
    return a.offset > b.offset;
  });
  const unsigned bits = std::min(16u, std::max(9u, Log2Ceil(m_pieces.size() * 512)));
  m_bits.assign((size_t(1) << bits) / 64, 0);
  m_shift = 32 - bits;
  for (const CPiece& p : m_pieces) {
    const uint32_t slot = Slot(p.word, m_shift);
    m_bits[slot >> 6] |= uint64_t(1) << (slot & 63);
  }
}

void CStrideEngine::VerifyAt(CMatchScan& scan, size_t sample, uint32_t word) const {
  auto piece = std::lower_bound(m_pieces.begin(), m_pieces.end(), word,
                                [](const CPiece& p, uint32_t w) { return p.word < w; });
  for (; piece != m_pieces.end() && piece->word == word; ++piece) {
    const KeywordEntry& e = piece->entry;
    if (piece->offset > sample || e.index >= scan.best) continue;
    const size_t start = sample - piece->offset;
    if (start + e.length <= scan.length &&
        std::memcmp(scan.text + start, scan.pool + e.offset, e.length) == 0) {
      scan.Offer(e.index, start);
      if (scan.Done()) return;
    }
  }
}

// Four samples a round with one branch: nearly all fail the gate.
void CStrideEngine::Scan(CMatchScan& scan) const {
  const unsigned char* t = scan.text;
  const size_t n = scan.length, stride = m_stride;
  if (m_pieces.empty() || n < 4) return;
  const uint64_t* bits = m_bits.data();
  const unsigned shift = m_shift;
  auto passes = [bits, shift](const unsigned char* p) {
    const uint32_t slot = Slot(LoadWord32(p), shift);
    return static_cast<unsigned>(bits[slot >> 6] >> (slot & 63)) & 1;
  };
  size_t s = 0;
  for (; s + 3 * stride + 4 <= n; s += 4 * stride) {
    // Few loads a line leave the line fetcher behind; ask ahead for the
    // lines to come (past the text too: a prefetch never faults).
    __builtin_prefetch(t + s + 4096);
    const unsigned pass = passes(t + s) | passes(t + s + stride) << 1 |
                          passes(t + s + 2 * stride) << 2 | passes(t + s + 3 * stride) << 3;
    if (pass == 0) continue;
    for (size_t k = 0; k < 4; ++k) {
      if ((pass >> k) & 1) VerifyAt(scan, s + k * stride, LoadWord32(t + s + k * stride));
      if (scan.Done()) return;
    }
  }
  for (; s + 4 <= n; s += stride) {
    if (!passes(t + s)) continue;
    VerifyAt(scan, s, LoadWord32(t + s));
    if (scan.Done()) return;
  }
}
