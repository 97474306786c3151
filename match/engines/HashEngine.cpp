/*
 * Finds the lowest-indexed keyword of four bytes or more by hashing the four bytes at a text
 * position. Build groups the keywords by their first four bytes in an open-addressed table and
 * fills bit filters over those bytes. A scan starts with the lead filter, and a kernel goes on
 * from where that stops: positions that pass the gates are looked up in the table and the
 * remaining bytes compared. As scan.best falls, fewer keywords can still win, and the scan moves
 * to smaller gates made for those alone. Build must come before Scan.
 */
#include "HashEngine.h"

#include <algorithm>
#include <cstring>

#include "SlotHash.h"

namespace {

// Bit i lies in word i / 64 at place i % 64, so bit 130 is bit 2 of word 2. The caller keeps i
// within the vector.
inline bool TestBit(const std::vector<uint64_t>& bits, uint32_t i) {
  return (bits[i >> 6] >> (i & 63)) & 1;
}
inline void SetBit(std::vector<uint64_t>& bits, uint32_t i) { bits[i >> 6] |= uint64_t(1) << (i & 63); }

}  // namespace

void CHashEngine::Build(const CEngineInput& input) {
  static constexpr CKernel<ScanKernel> kernels[] = {
#ifdef CORVANE_X86
      {EVectorLevel::kAvx2, &CHashEngine::ScanGathered},
#endif
      {EVectorLevel::kScalar, &CHashEngine::ScanPlain},
  };
  const std::vector<KeywordEntry>& entries = input.entries;
  const char* pool = input.pool;
  const EVectorLevel level = input.level;
  m_gate2.assign(65536 / 64, 0);
  m_gate4 = CBloomGate();
  m_groups.clear();
  m_groupShift = 32;
  m_entries.clear();
  m_splits.clear();
  m_branches.clear();
  m_hasLong = false;
  m_scanFrom = PickKernel(kernels, level);
  // With many keywords nearly every pair of bytes in a text starts one, and
  // the first gate only costs time.
  m_useGate2 = entries.size() < 2048;
  // Done even for an empty list: Reset gives the gate its words, which a fresh CBloomGate lacks
  // and Passes would read.
  m_gate4.Reset(entries.size());
  m_lowLimit = -1;
  m_lowGate.clear();
  m_lowHeads.clear();
  m_tailLimit = -1;
  m_tail = CTailFilter();
  m_lead.Build(entries, pool, level);
  // The table stays empty here, and m_hasLong, still false, keeps VerifyLong from probing it.
  if (entries.empty()) return;
  m_hasLong = true;
  auto head = [pool](const KeywordEntry& e) {
    return LoadWord32(reinterpret_cast<const unsigned char*>(pool + e.offset));
  };
  // Already sorted by their first four bytes, each group by list index.
  size_t groupCount = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    SetBit(m_gate2, head(entries[i]) & 0xFFFF);
    if (i == 0 || head(entries[i]) != head(entries[i - 1])) ++groupCount;
  }
  // A probe for an absent prefix ends only at an empty slot, so room is asked for twice the
  // groups. At least one bit keeps the shift below 32, the width of the hash. With slotBits 3
  // there are 8 slots and a shift of 29.
  const unsigned slotBits = std::max(1u, Log2Ceil(groupCount * 2));
  m_groups.assign(size_t(1) << slotBits, Group{0, 0, 0});
  m_groupShift = 32 - slotBits;
  const size_t mask = m_groups.size() - 1;
  m_entries.reserve(entries.size());
  for (size_t i = 0; i < entries.size();) {
    const uint32_t w = head(entries[i]);
    size_t j = i;
    while (j < entries.size() && head(entries[j]) == w) ++j;
    Group g{w, static_cast<uint32_t>(m_entries.size()), static_cast<uint32_t>(j - i)};
    m_entries.insert(m_entries.end(), entries.begin() + i, entries.begin() + j);
    if (g.count >= kSplitFrom) {
      // From here begin is an index into m_splits, no longer into m_entries; the kSplit bit in
      // count tells VerifyLong which one it holds.
      g.begin = SplitGroup(g.begin, m_entries.size(), pool);
      g.count |= kSplit;
    }
    size_t s = (HashSlot(w) >> m_groupShift) & mask;
    while (m_groups[s].count != 0) s = (s + 1) & mask;
    m_groups[s] = g;
    m_gate4.Add(w);
    i = j;
  }
  if (entries.size() >= 8 * kLowKeywords) {
    std::vector<int32_t> indices;
    indices.reserve(entries.size());
    for (const KeywordEntry& e : entries) indices.push_back(e.index);
    std::nth_element(indices.begin(), indices.begin() + (kLowKeywords - 1), indices.end());
    // If the last of the kLowKeywords smallest indices is 40, the limit is 41: once best is 41 or
    // less, only keywords entered in this gate can beat it.
    m_lowLimit = indices[kLowKeywords - 1] + 1;
    m_lowGate.assign((size_t(1) << kLowBits) / 64, 0);
    for (const KeywordEntry& e : entries) {
      if (e.index >= m_lowLimit) continue;
      SetBit(m_lowGate, LowSlot(head(e)));
      m_lowHeads.push_back(head(e));
    }
    std::sort(m_lowHeads.begin(), m_lowHeads.end());
    m_lowHeads.erase(std::unique(m_lowHeads.begin(), m_lowHeads.end()), m_lowHeads.end());
    BuildTail(entries, pool, level);
  }
}

// Needs at least kTailKeywords entries. It works on a copy because picking the lowest indices
// breaks the order by prefix. The limit stays -1 when the filter declines the list.
void CHashEngine::BuildTail(const std::vector<KeywordEntry>& entries, const char* pool,
                            EVectorLevel level) {
  std::vector<KeywordEntry> low = entries;
  std::nth_element(low.begin(), low.begin() + (kTailKeywords - 1), low.end(),
                   [](const KeywordEntry& a, const KeywordEntry& b) { return a.index < b.index; });
  low.resize(kTailKeywords);
  m_tail.Build(low, pool, level);
  if (!m_tail.Active()) return;
  m_tailLimit = 0;
  for (const KeywordEntry& e : low) m_tailLimit = std::max(m_tailLimit, e.index + 1);
}

// Turns a group sharing four bytes into one shared stretch plus branches on the byte after it. For
// "datafile", "datafix" and "datafi", common falls from 8 to 6, "datafi" becomes whole, and 'l'
// and 'x' become branches. The lowest index must be read before the sort, while the group is still
// in list order.
uint32_t CHashEngine::SplitGroup(size_t begin, size_t end, const char* pool) {
  auto bytes = [pool](const KeywordEntry& e) {
    return reinterpret_cast<const unsigned char*>(pool + e.offset);
  };
  Split split{static_cast<uint32_t>(begin), m_entries[begin].length, kNoKeyword,
              m_entries[begin].index, static_cast<uint32_t>(m_branches.size()), 0};
  for (size_t k = begin + 1; k < end; ++k) {
    uint32_t c = 4;
    const KeywordEntry& e = m_entries[k];
    while (c < split.common && c < e.length && bytes(e)[c] == bytes(m_entries[begin])[c]) ++c;
    split.common = c;
  }
  // Distinct keywords: at most one is the shared bytes alone. The others by
  // their next byte, each branch in list order.
  std::stable_sort(m_entries.begin() + begin, m_entries.begin() + end,
                   [&](const KeywordEntry& a, const KeywordEntry& b) {
                     // The -1 puts the keyword that ends at the shared bytes ahead of every byte
                     // value, and avoids reading past its end.
                     const int x = a.length == split.common ? -1 : bytes(a)[split.common];
                     const int y = b.length == split.common ? -1 : bytes(b)[split.common];
                     return x < y;
                   });
  size_t k = begin;
  if (m_entries[k].length == split.common) split.whole = m_entries[k++].index;
  while (k < end) {
    const uint32_t byte = bytes(m_entries[k])[split.common];
    size_t to = k;
    while (to < end && bytes(m_entries[to])[split.common] == byte) ++to;
    m_branches.push_back({byte, static_cast<uint32_t>(k), static_cast<uint32_t>(to - k)});
    k = to;
  }
  split.branches = static_cast<uint32_t>(m_branches.size()) - split.branch;
  m_splits.push_back(split);
  return static_cast<uint32_t>(m_splits.size() - 1);
}

void CHashEngine::Scan(CMatchScan& scan) const {
  const size_t from = ScanLed(scan);
  if (from >= scan.length || scan.Done()) return;
  (this->*m_scanFrom)(scan, from);
}

void CHashEngine::ScanPlain(CMatchScan& scan, size_t from) const {
  if (m_useGate2) {
    ScanBytes<true>(scan, from);
  } else {
    ScanBytes<false>(scan, from);
  }
}

// Returns where the kernel must go on, or scan.length when nothing is left. The length test comes
// first because length - 3 is unsigned and would wrap for a two-byte text.
size_t CHashEngine::ScanLed(CMatchScan& scan) const {
  if (scan.length < 4) return 0;
  // Past the last position with four bytes no keyword of these fits.
  const size_t end = m_lead.Scan(scan, scan.length - 3, [&](size_t pos) { VerifyLongAt(scan, pos); });
  return end == scan.length - 3 ? scan.length : end;
}

size_t CHashEngine::ScanTail(CMatchScan& scan, size_t from) const {
  const size_t end = m_tail.Scan(scan, from, [&](size_t start) {
    // Without this, AtBoundary would keep the state of a later position, since Walk never goes
    // backwards.
    scan.Before(start);
    VerifyLongAt(scan, start);
  });
  if (end >= scan.length) return scan.length;
  // Where it gave up, a keyword whose last bytes lie further on may start
  // up to its length before.
  return std::max(from, end + 3 > m_tail.Longest() ? end + 3 - m_tail.Longest() : 0);
}

void CHashEngine::VerifyLong(CMatchScan& scan, size_t pos, uint32_t prefix) const {
  if (!m_hasLong) return;
  const size_t mask = m_groups.size() - 1;
  for (size_t s = (HashSlot(prefix) >> m_groupShift) & mask;; s = (s + 1) & mask) {
    const Group& g = m_groups[s];
    // Tested before the prefix, because an empty slot holds prefix 0, which four zero bytes of
    // text would match.
    if (g.count == 0) return;
    if (g.prefix != prefix) continue;
    if (g.count & kSplit) return VerifySplit(scan, pos, m_splits[g.begin]);
    for (const KeywordEntry *e = &m_entries[g.begin], *end = e + g.count; e != end; ++e) {
      // Indices rise within a group, so no later entry can win either.
      if (e->index >= scan.best) return;
      if (pos + e->length <= scan.length &&
          std::memcmp(scan.text + pos + 4, scan.pool + e->offset + 4, e->length - 4) == 0) {
        // The group's best match; any later one starts at the same position.
        if (scan.AtBoundary(pos)) scan.best = e->index;
        return;
      }
    }
    return;
  }
}

void CHashEngine::VerifySplit(CMatchScan& scan, size_t pos, const Split& split) const {
  const size_t common = split.common;
  if (pos + common > scan.length || split.lowest >= scan.best) return;
  // Any entry of the group serves for this comparison, as all share these bytes.
  if (std::memcmp(scan.text + pos + 4, scan.pool + m_entries[split.begin].offset + 4, common - 4) != 0) {
    return;
  }
  int found = split.whole;
  if (pos + common < scan.length) {
    const Branch* first = &m_branches[split.branch];
    const Branch* last = first + split.branches;
    const uint32_t next = scan.text[pos + common];
    const Branch* b = std::lower_bound(first, last, next, [](const Branch& x, uint32_t v) { return x.byte < v; });
    if (b != last && b->byte == next) {
      const size_t rest = common + 1;
      for (const KeywordEntry *e = &m_entries[b->begin], *end = e + b->count; e != end; ++e) {
        // Stops at the first entry that beats neither the whole-stretch keyword nor the best so
        // far.
        if (e->index >= std::min(found, scan.best)) break;
        if (pos + e->length <= scan.length &&
            std::memcmp(scan.text + pos + rest, scan.pool + e->offset + rest, e->length - rest) == 0) {
          found = e->index;
          break;
        }
      }
    }
  }
  if (found < scan.best && scan.AtBoundary(pos)) scan.best = found;
}

// Eight positions a round with one branch, against the gate of the few
// keywords that can still win.
void CHashEngine::ScanLow(CMatchScan& scan, size_t i) const {
  if (TailCovers(scan)) {
    i = ScanTail(scan, i);
    if (i >= scan.length || scan.Done()) return;
  }
  const unsigned char* t = scan.text;
  const size_t n = scan.length;
  const uint64_t* bits = m_lowGate.data();
  auto passes = [bits](const unsigned char* p) {
    const uint32_t slot = LowSlot(LoadWord32(p));
    return static_cast<unsigned>(bits[slot >> 6] >> (slot & 63)) & 1;
  };
  // The eighth position reads bytes i + 7 to i + 10, hence 11 bytes; the loop below takes the
  // positions left over.
  for (; i + 11 <= n; i += 8) {
    // True once per 64 bytes, as i moves by 8. A prefetch beyond the text does not fault.
    if ((i & 63) < 8) __builtin_prefetch(t + i + 4096);
    const unsigned pass = passes(t + i) | passes(t + i + 1) << 1 | passes(t + i + 2) << 2 |
                          passes(t + i + 3) << 3 | passes(t + i + 4) << 4 | passes(t + i + 5) << 5 |
                          passes(t + i + 6) << 6 | passes(t + i + 7) << 7;
    if (pass == 0) continue;
    for (unsigned k = 0; k < 8; ++k) {
      if ((pass >> k) & 1) VerifyLow(scan, i + k, LoadWord32(t + i + k));
      if (scan.Done()) return;
    }
  }
  for (; i + 4 <= n; ++i) {
    if (!passes(t + i)) continue;
    VerifyLow(scan, i, LoadWord32(t + i));
    if (scan.Done()) return;
  }
}

template <bool kGate2>
void CHashEngine::ScanBytes(CMatchScan& scan, size_t i) const {
  const unsigned char* t = scan.text;
  const size_t n = scan.length;
  for (; i + 4 <= n; ++i) {
    const uint32_t w = LoadWord32(t + i);
    // On a little-endian load the low 16 bits are the first two bytes of text, matching how Build
    // filled the gate.
    if (kGate2 && !TestBit(m_gate2, w & 0xFFFF)) continue;
    if (!m_gate4.Passes(w)) continue;
    VerifyLong(scan, i, w);
    if (scan.Done()) return;
    // Position i is already verified, so the narrower scan starts one further on.
    if (LowOnly(scan)) return ScanLow(scan, i + 1);
  }
}

// Scanned from the gathering kernel too (HashEngineAvx2.cpp).
template void CHashEngine::ScanBytes<false>(CMatchScan& scan, size_t from) const;
