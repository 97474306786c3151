/*
 * Finds keywords of one to three bytes, where a lower index beats a higher one. Build turns the
 * list into tables that give the lowest index for a first byte, a pair or a triple, and a gate by
 * pair that bounds them all. Scan hands the text from the lead filter to the pair masks to the
 * plain loop, each going on where the one before stopped. Candidates end in VisitAt, which offers
 * an index only when it is below scan.best, so the gate rejects more as the best falls.
 */
#include "ShortEngine.h"

#include <algorithm>

#include "SlotHash.h"

namespace {

inline uint32_t Pair(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

}  // namespace

void CShortEngine::Build(const CEngineInput& input) {
  static constexpr CKernel<TierKernel> kernels[] = {
#ifdef CORVANE_X86
      {EVectorLevel::kAvx2, &CShortEngine::ScanTiersAvx2},
      {EVectorLevel::kSsse3, &CShortEngine::ScanTiersSsse3},
#endif
      {EVectorLevel::kScalar, nullptr},
  };
  const std::vector<KeywordEntry>& entries = input.entries;
  const char* pool = input.pool;
  std::fill(m_min1, m_min1 + 256, kNoKeyword);
  m_gate.assign(65536, kNoKeyword);
  m_min2.clear();
  m_keys3.clear();
  m_min3.clear();
  m_has2 = m_has3 = false;
  m_scanTiers = PickKernel(kernels, input.level);
  m_lead.Build(entries, pool, input.level);
  std::vector<uint32_t> keys3;
  std::vector<int32_t> mins3;
  for (const KeywordEntry& e : entries) {
    const unsigned char* k = reinterpret_cast<const unsigned char*>(pool + e.offset);
    if (e.length == 1) {
      m_min1[k[0]] = std::min(m_min1[k[0]], e.index);
      continue;
    }
    // Lowest index of the keywords that can match where these two bytes stand; an entry not below
    // scan.best rules the position out.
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
  // A one-byte keyword matches whatever follows it, so it lowers the gate of all 256 pairs it can
  // begin. This needs m_min1 complete; without it the gate would reject positions where only such
  // a keyword matches.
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
    // Sized from twice the keys, so that empty slots remain to end the probing, and a power of
    // two, so that the mask can wrap it.
    m_keys3.assign(size_t(1) << bits, 0xFFFFFFFFu);
    m_min3.assign(size_t(1) << bits, kNoKeyword);
    const size_t mask = m_keys3.size() - 1;
    for (size_t i = 0; i < keys3.size(); ++i) {
      size_t s = HashSlot(keys3[i]) & mask;
      while (m_keys3[s] != 0xFFFFFFFFu && m_keys3[s] != keys3[i]) s = (s + 1) & mask;
      m_keys3[s] = keys3[i];
      // A keyword listed twice shares one slot, which keeps the lower index.
      m_min3[s] = std::min(m_min3[s], mins3[i]);
    }
  }
  BuildTiers(entries, pool);
}

void CShortEngine::BuildTiers(const std::vector<KeywordEntry>& entries, const char* pool) {
  m_tiers.clear();
  if (m_scanTiers == nullptr || entries.empty()) return;
  std::vector<KeywordEntry> byIndex = entries;
  std::sort(byIndex.begin(), byIndex.end(),
            [](const KeywordEntry& a, const KeywordEntry& b) { return a.index < b.index; });
  // Each tier holds the lowest indexes, half as many as the one before, and its limit is the first
  // index left out. Indexes 3, 8, 10, 20, 31 give tiers of 5, 2 and 1 keywords with limits
  // kNoKeyword, 10 and 8: once the best is 10 or lower, the tier of two has every keyword that can
  // still improve it.
  for (size_t count = byIndex.size(); count > 0; count /= 2) {
    CTier tier;
    tier.limit = count == byIndex.size() ? kNoKeyword : byIndex[count].index;
    for (size_t i = 0; i < count; ++i) {
      tier.masks.Add(reinterpret_cast<const unsigned char*>(pool + byIndex[i].offset), byIndex[i].length);
    }
    m_tiers.push_back(tier);
  }
}

// Needs m_has3: with no table, the mask would wrap to all ones.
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
    // m_min2 is filled only when the list has two-byte keywords, so the flag guards the read.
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
  // The lead filter takes the positions with two bytes after them while it
  // rejects nearly all; the pair masks from where it gives up, for each
  // round that lies in the text; the plain loop the rest.
  size_t from = 0;
  // Shorter texts would make length - 2 wrap or leave the filter no position.
  if (scan.length >= 3) {
    from = m_lead.Scan(scan, scan.length - 2, [&](size_t pos) { VisitAt(scan, pos); });
    if (from >= scan.length || scan.Done()) return;
    if (from == scan.length - 2) return ScanFrom(scan, from);
  }
  // Tiers exist only when a kernel was picked, so m_scanTiers is not null here.
  if (!m_tiers.empty()) from = (this->*m_scanTiers)(scan, from);
  if (from < scan.length) ScanFrom(scan, from);
}

// Bit j of mask stands for position base + j, lowest first. The mask must not be zero, and each
// position needs a byte after it for the pair. True means that the scan is done.
bool CShortEngine::VisitPassing(CMatchScan& scan, size_t base, uint32_t mask) const {
  const int32_t* gate = m_gate.data();
  do {
    const size_t pos = base + static_cast<size_t>(__builtin_ctz(mask));
    mask &= mask - 1;
    // Read again for each bit, since an earlier visit may have lowered scan.best.
    if (gate[Pair(scan.text + pos)] >= scan.best) continue;
    VisitAt(scan, pos);
    if (scan.Done()) return true;
  } while (mask != 0);
  return false;
}

// Four positions a round with one branch: after the first low index, nearly
// every position fails the gate.
void CShortEngine::ScanFrom(CMatchScan& scan, size_t i) const {
  const unsigned char* t = scan.text;
  const size_t n = scan.length;
  const int32_t* gate = m_gate.data();
  // Five bytes, not four: the pair of the fourth position ends at t[i + 4].
  for (; i + 5 <= n; i += 4) {
    const uint32_t w = LoadWord32(t + i);
    // Bytes 61 62 63 64 load as 0x64636261, so g0 reads entry 0x6261 and g1 0x6362, the same keys
    // that Pair makes.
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
