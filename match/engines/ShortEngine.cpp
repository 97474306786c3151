#include "ShortEngine.h"

#include <algorithm>

#include "Intrinsics.h"
#include "SlotHash.h"

namespace {

inline uint32_t Pair(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

}  // namespace

void CShortEngine::Build(const std::vector<KeywordEntry>& entries, const char* pool,
                         EVectorLevel level) {
  std::fill(m_min1, m_min1 + 256, kNoKeyword);
  m_gate.assign(65536, kNoKeyword);
  m_min2.clear();
  m_keys3.clear();
  m_min3.clear();
  m_has2 = m_has3 = false;
  m_useGather = level >= EVectorLevel::kAvx2;
  std::vector<uint32_t> keys3;
  std::vector<int32_t> mins3;
  for (const KeywordEntry& e : entries) {
    const unsigned char* k = reinterpret_cast<const unsigned char*>(pool + e.offset);
    if (e.length == 1) {
      m_min1[k[0]] = std::min(m_min1[k[0]], e.index);
      continue;
    }
    int32_t& gate = m_gate[Pair(k)];
    gate = std::min(gate, e.index);
    if (e.length == 2) {
      if (!m_has2) m_min2.assign(65536, kNoKeyword);
      m_has2 = true;
      m_min2[Pair(k)] = std::min(m_min2[Pair(k)], e.index);
    } else {
      m_has3 = true;
      keys3.push_back(uint32_t(k[0]) | uint32_t(k[1]) << 8 | uint32_t(k[2]) << 16);
      mins3.push_back(e.index);
    }
  }
  for (uint32_t b = 0; b < 256; ++b) {
    if (m_min1[b] == kNoKeyword) continue;
    for (uint32_t next = 0; next < 256; ++next) {
      int32_t& gate = m_gate[b | next << 8];
      gate = std::min(gate, m_min1[b]);
    }
  }
  if (m_has3) {
    // Open addressing on the three bytes; 0xFFFFFFFF is no key of three bytes.
    const unsigned bits = Log2Ceil(keys3.size() * 2);
    m_keys3.assign(size_t(1) << bits, 0xFFFFFFFFu);
    m_min3.assign(size_t(1) << bits, kNoKeyword);
    const size_t mask = m_keys3.size() - 1;
    for (size_t i = 0; i < keys3.size(); ++i) {
      size_t s = HashSlot(keys3[i]) & mask;
      while (m_keys3[s] != 0xFFFFFFFFu && m_keys3[s] != keys3[i]) s = (s + 1) & mask;
      m_keys3[s] = keys3[i];
      m_min3[s] = std::min(m_min3[s], mins3[i]);
    }
  }
}

int CShortEngine::Lookup3(uint32_t key) const {
  const size_t mask = m_keys3.size() - 1;
  for (size_t s = HashSlot(key) & mask;; s = (s + 1) & mask) {
    if (m_keys3[s] == key) return m_min3[s];
    if (m_keys3[s] == 0xFFFFFFFFu) return kNoKeyword;
  }
}

inline void CShortEngine::VisitAt(CMatchScan& scan, size_t pos) const {
  const unsigned char* t = scan.text + pos;
  int best = m_min1[t[0]];
  if (pos + 1 < scan.length) {
    const uint32_t pair = Pair(t);
    if (m_has2) best = std::min(best, m_min2[pair]);
    // The gate holds the lowest three-byte keyword with these first bytes.
    if (m_has3 && pos + 2 < scan.length && m_gate[pair] < std::min(best, scan.best)) {
      best = std::min(best, Lookup3(pair | uint32_t(t[2]) << 16));
    }
  }
  if (best < scan.best) scan.Offer(best, pos);
}

void CShortEngine::Scan(CMatchScan& scan) const {
  if (scan.Done()) return;
  if (m_useGather) {
    ScanGathered(scan);
  } else {
    ScanFrom(scan, 0);
  }
}

// Four positions a round with one branch: after the first low index, nearly
// every position fails the gate.
void CShortEngine::ScanFrom(CMatchScan& scan, size_t i) const {
  const unsigned char* t = scan.text;
  const size_t n = scan.length;
  const int32_t* gate = m_gate.data();
  for (; i + 5 <= n; i += 4) {
    const uint32_t w = LoadWord32(t + i);
    const int32_t g0 = gate[w & 0xFFFF], g1 = gate[(w >> 8) & 0xFFFF];
    const int32_t g2 = gate[w >> 16], g3 = gate[w >> 24 | uint32_t(t[i + 4]) << 8];
    if (std::min(std::min(g0, g1), std::min(g2, g3)) >= scan.best) continue;
    for (size_t k = 0; k < 4; ++k) {
      VisitAt(scan, i + k);
      if (scan.Done()) return;
    }
  }
  for (; i + 1 < n; ++i) {
    if (gate[Pair(t + i)] >= scan.best) continue;
    VisitAt(scan, i);
    if (scan.Done()) return;
  }
  if (i + 1 == n) VisitAt(scan, i);  // the last byte: one-byte keywords only
}

#ifdef CORVANE_X86

namespace {

// Bit k: the gate's entry for the two bytes at p + k is below best, k < 8.
// Reads p[0, 16).
__attribute__((target("avx2"), always_inline)) inline uint32_t Below(const int* gate,
                                                                     const unsigned char* p,
                                                                     __m256i best) {
  const __m256i windows = _mm256_setr_epi8(0, 1, -128, -128, 1, 2, -128, -128, 2, 3, -128, -128,
                                           3, 4, -128, -128, 4, 5, -128, -128, 5, 6, -128, -128,
                                           6, 7, -128, -128, 7, 8, -128, -128);
  const __m256i bytes =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  const __m256i g = _mm256_i32gather_epi32(gate, _mm256_shuffle_epi8(bytes, windows), 4);
  return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(best, g))));
}

}  // namespace

// Thirty-two positions a round: their two-byte windows, four gathers of the
// gate, compared with the best index so far.
__attribute__((target("avx2"))) void CShortEngine::ScanGathered(CMatchScan& scan) const {
  const int* gate = reinterpret_cast<const int*>(m_gate.data());
  const unsigned char* t = scan.text;
  const size_t n = scan.length;
  size_t i = 0;
  for (; i + 40 <= n; i += 32) {
    const __m256i best = _mm256_set1_epi32(scan.best);
    uint32_t mask = Below(gate, t + i, best) | Below(gate, t + i + 8, best) << 8 |
                    Below(gate, t + i + 16, best) << 16 | Below(gate, t + i + 24, best) << 24;
    while (mask != 0) {
      const int k = __builtin_ctz(mask);
      mask &= mask - 1;
      VisitAt(scan, i + k);
      if (scan.Done()) return;
    }
  }
  ScanFrom(scan, i);
}

#else

void CShortEngine::ScanGathered(CMatchScan& scan) const { ScanFrom(scan, 0); }

#endif
