/*
 * Finds keywords in a text by hashing the bytes at its positions. Build sorts the keywords by
 * length into tables: direct or hashed ones for one to three bytes, and groups that share their
 * first four bytes for the rest. Scan picks a loop by what the list holds; the loop drops
 * positions at a cheap bit test and takes the others to a table or to VerifyLong. The text, the
 * pool and the best index so far travel in CMatchScan, whose pool must match the one given to
 * Build, as entries hold only offsets.
 */
#include "HashEngine.h"

#include <algorithm>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define CORVANE_X86 1
#endif

namespace {

inline bool TestBit(const std::vector<uint64_t>& bits, uint32_t i) {
  // For the pair "ab" i is 0x6261, or 25185: word 393, bit 33.
  return (bits[i >> 6] >> (i & 63)) & 1;
}
inline void SetBit(std::vector<uint64_t>& bits, uint32_t i) { bits[i >> 6] |= uint64_t(1) << (i & 63); }

unsigned Log2Ceil(size_t n) {
  // The smallest b with 2^b >= n: 5 gives 3, while 0 and 1 give 0.
  unsigned b = 0;
  while ((size_t(1) << b) < n) ++b;
  return b;
}

// Build and lookup must choose slots alike: the three-byte table takes the low bits of the
// product, the group table the high ones.
inline uint32_t HashSlot(uint32_t w) { return (w ^ (w >> 15)) * 0x85EBCA6Bu; }

}  // namespace

void CHashEngine::Build(const std::vector<KeywordEntry>& entries, const char* pool,
                        EVectorLevel level) {
  std::fill(m_min1, m_min1 + 256, kNoKeyword);
  m_min2.clear();
  m_keys3.clear();
  m_min3.clear();
  m_gate2.assign(65536 / 64, 0);
  m_gate4 = CBloomGate();
  m_groups.clear();
  m_groupShift = 32;
  m_entries.clear();
  m_has1 = m_has2 = m_has3 = m_hasLong = false;

  std::vector<KeywordEntry> longEntries;
  for (const KeywordEntry& e : entries) {
    // A one-byte keyword has no pair to register, which is why ScanBytes looks it up before it
    // consults this gate.
    if (e.length >= 2) {
      const unsigned char* k = reinterpret_cast<const unsigned char*>(pool + e.offset);
      SetBit(m_gate2, uint32_t(k[0]) | uint32_t(k[1]) << 8);
    }
    if (e.length >= 4) {
      longEntries.push_back(e);
    } else {
      BuildShort(e, pool);
    }
  }
  if (m_has3) {
    // Open addressing on the three bytes; 0xFFFFFFFF is no key of three bytes.
    std::vector<uint32_t> keys;
    std::vector<int32_t> mins;
    keys.swap(m_keys3);
    mins.swap(m_min3);
    // At most half the slots fill, so a probe meets a free slot and ends: 5 keys give 4 bits, 16
    // slots.
    const unsigned bits = Log2Ceil(keys.size() * 2);
    m_keys3.assign(size_t(1) << bits, 0xFFFFFFFFu);
    m_min3.assign(size_t(1) << bits, kNoKeyword);
    const size_t mask = m_keys3.size() - 1;
    for (size_t i = 0; i < keys.size(); ++i) {
      size_t s = HashSlot(keys[i]) & mask;
      while (m_keys3[s] != 0xFFFFFFFFu && m_keys3[s] != keys[i]) s = (s + 1) & mask;
      m_keys3[s] = keys[i];
      m_min3[s] = std::min(m_min3[s], mins[i]);
    }
  }
  BuildLong(longEntries, pool);
  // With many keywords nearly every pair of bytes in a text starts one, and
  // the first gate only costs time.
  m_useGate2 = longEntries.size() < 2048;
  m_useGather = level >= EVectorLevel::kAvx2;
}

void CHashEngine::BuildShort(const KeywordEntry& e, const char* pool) {
  const unsigned char* k = reinterpret_cast<const unsigned char*>(pool + e.offset);
  if (e.length == 1) {
    m_has1 = true;
    m_min1[k[0]] = std::min(m_min1[k[0]], e.index);
  } else if (e.length == 2) {
    // The table takes 256 KiB, so it is made only when the first two-byte keyword comes.
    if (!m_has2) m_min2.assign(65536, kNoKeyword);
    m_has2 = true;
    int32_t& slot = m_min2[uint32_t(k[0]) | uint32_t(k[1]) << 8];
    slot = std::min(slot, e.index);
  } else {
    // Gathered here; Build lays them out once all are known.
    m_has3 = true;
    // First byte lowest, to match w & 0xFFFFFF in ScanBytes: "abc" is 0x636261.
    m_keys3.push_back(uint32_t(k[0]) | uint32_t(k[1]) << 8 | uint32_t(k[2]) << 16);
    m_min3.push_back(e.index);
  }
}

void CHashEngine::BuildLong(const std::vector<KeywordEntry>& longEntries, const char* pool) {
  // Done before the return, because ScanBytes asks this gate even when the list has no long
  // keywords.
  m_gate4.Reset(longEntries.size());
  if (longEntries.empty()) return;
  m_hasLong = true;
  auto head = [pool](const KeywordEntry& e) {
    return LoadWord32(reinterpret_cast<const unsigned char*>(pool + e.offset));
  };
  // Already sorted by their first four bytes, each group by list index.
  size_t groupCount = 0;
  for (size_t i = 0; i < longEntries.size(); ++i) {
    if (i == 0 || head(longEntries[i]) != head(longEntries[i - 1])) ++groupCount;
  }
  const unsigned slotBits = std::max(1u, Log2Ceil(groupCount * 2));
  m_groups.assign(size_t(1) << slotBits, Group{0, 0, 0});
  // The slot number is the top slotBits of the hash: 5 groups give 16 slots and a shift of 28.
  // With slotBits at 0 the shift would be 32, which C++ leaves undefined for a 32-bit value.
  m_groupShift = 32 - slotBits;
  const size_t mask = m_groups.size() - 1;
  m_entries.reserve(longEntries.size());
  for (size_t i = 0; i < longEntries.size();) {
    const uint32_t w = head(longEntries[i]);
    size_t j = i;
    while (j < longEntries.size() && head(longEntries[j]) == w) ++j;
    Group g{w, static_cast<uint32_t>(m_entries.size()), static_cast<uint32_t>(j - i)};
    m_entries.insert(m_entries.end(), longEntries.begin() + i, longEntries.begin() + j);
    size_t s = (HashSlot(w) >> m_groupShift) & mask;
    while (m_groups[s].count != 0) s = (s + 1) & mask;
    m_groups[s] = g;
    m_gate4.Add(w);
    i = j;
  }
}

void CHashEngine::Scan(CMatchScan& scan) const {
  if (HasShort()) {
    if (m_useGate2) {
      ScanBytes<true, true>(scan);
    } else {
      ScanBytes<true, false>(scan);
    }
  } else if (m_useGather) {
    ScanGathered(scan);
  } else if (m_useGate2) {
    ScanBytes<false, true>(scan);
  } else {
    ScanBytes<false, false>(scan);
  }
}

// Call this only when m_has3 is set: with an empty table the mask would be all ones and the index
// out of range.
int CHashEngine::Lookup3(uint32_t key) const {
  const size_t mask = m_keys3.size() - 1;
  for (size_t s = HashSlot(key) & mask;; s = (s + 1) & mask) {
    if (m_keys3[s] == key) return m_min3[s];
    if (m_keys3[s] == 0xFFFFFFFFu) return kNoKeyword;
  }
}

void CHashEngine::VerifyLong(CMatchScan& scan, size_t pos, uint32_t prefix) const {
  if (!m_hasLong) return;
  const size_t mask = m_groups.size() - 1;
  for (size_t s = (HashSlot(prefix) >> m_groupShift) & mask;; s = (s + 1) & mask) {
    const Group& g = m_groups[s];
    if (g.count == 0) return;
    if (g.prefix != prefix) continue;
    for (const KeywordEntry *e = &m_entries[g.begin], *end = e + g.count; e != end; ++e) {
      // Entries come in rising index order, so from here on none can beat the best.
      if (e->index >= scan.best) return;
      // The first four bytes matched through the prefix, so the comparison starts at byte 4. The
      // length test goes first and keeps memcmp within the text.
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

template <bool kShort, bool kGate2>
void CHashEngine::ScanBytes(CMatchScan& scan) const {
  const unsigned char* t = scan.text;
  const size_t n = scan.length;
  size_t i = 0;
  for (; i + 4 <= n; ++i) {
    const uint32_t w = LoadWord32(t + i);
    if (kShort) {
      if (m_has1 && m_min1[t[i]] < scan.best) {
        scan.Offer(m_min1[t[i]], i);
        if (scan.Done()) return;
      }
    }
    // Build set the bit for the first pair of each keyword of two or more bytes, so a clear bit
    // rules them all out at this position.
    if (kGate2 && !TestBit(m_gate2, w & 0xFFFF)) continue;
    if (kShort) {
      if (m_has2 && m_min2[w & 0xFFFF] < scan.best) scan.Offer(m_min2[w & 0xFFFF], i);
      if (m_has3) {
        const int x = Lookup3(w & 0xFFFFFF);
        if (x < scan.best) scan.Offer(x, i);
      }
      if (scan.Done()) return;
    }
    if (!m_gate4.Passes(w)) continue;
    VerifyLong(scan, i, w);
    if (scan.Done()) return;
  }
  if (!kShort) return;
  // The last three positions, where no long keyword fits.
  for (; i < n; ++i) {
    if (m_has1 && m_min1[t[i]] < scan.best) scan.Offer(m_min1[t[i]], i);
    if (m_has2 && i + 2 <= n) {
      const uint32_t w = uint32_t(t[i]) | uint32_t(t[i + 1]) << 8;
      if (m_min2[w] < scan.best) scan.Offer(m_min2[w], i);
    }
    if (m_has3 && i + 3 <= n) {
      const int x = Lookup3(uint32_t(t[i]) | uint32_t(t[i + 1]) << 8 | uint32_t(t[i + 2]) << 16);
      if (x < scan.best) scan.Offer(x, i);
    }
    if (scan.Done()) return;
  }
}

#ifdef CORVANE_X86

// The gate of the long keywords for eight positions at a time: their
// four-byte windows, hashed together, the gate's bits gathered together.
__attribute__((target("avx2"))) void CHashEngine::ScanGathered(CMatchScan& scan) const {
  const __m256i windows = _mm256_setr_epi8(0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6,  //
                                           4, 5, 6, 7, 5, 6, 7, 8, 6, 7, 8, 9, 7, 8, 9, 10);
  const __m256i wordFactor = _mm256_set1_epi32(static_cast<int>(CBloomGate::kWordFactor));
  const __m256i bitFactor = _mm256_set1_epi32(static_cast<int>(CBloomGate::kBitFactor));
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i low5 = _mm256_set1_epi32(31);
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(m_gate4.Shift()));
  const int* gate = reinterpret_cast<const int*>(m_gate4.Words());
  const unsigned char* t = scan.text;
  const size_t n = scan.length;
  size_t i = 0;
  // Sixteen bytes are loaded though the eight windows use eleven, so the loop stops where a load
  // would pass the end. With n = 20 only i = 0 runs here and the plain loop takes positions 8 to
  // 16.
  for (; i + 16 <= n; i += 8) {
    const __m256i bytes =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)));
    const __m256i w = _mm256_shuffle_epi8(bytes, windows);
    const __m256i index = _mm256_srl_epi32(_mm256_mullo_epi32(w, wordFactor), shift);
    const __m256i h = _mm256_mullo_epi32(w, bitFactor);
    const __m256i want =
        _mm256_or_si256(_mm256_sllv_epi32(one, _mm256_srli_epi32(h, 27)),
                        _mm256_sllv_epi32(one, _mm256_and_si256(_mm256_srli_epi32(h, 22), low5)));
    const __m256i words = _mm256_i32gather_epi32(gate, index, 4);
    const __m256i bits = _mm256_cmpeq_epi32(_mm256_and_si256(words, want), want);
    unsigned mask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(bits)));
    // Lowest bit first, so VerifyLong gets positions in rising order, as the boundary walk
    // requires.
    while (mask != 0) {
      const int k = __builtin_ctz(mask);
      mask &= mask - 1;
      VerifyLong(scan, i + k, LoadWord32(t + i + k));
      if (scan.Done()) return;
    }
  }
  for (; i + 4 <= n; ++i) {
    const uint32_t w = LoadWord32(t + i);
    if (!m_gate4.Passes(w)) continue;
    VerifyLong(scan, i, w);
    if (scan.Done()) return;
  }
}

#else

// Without x86 the plain loop gives the same result; it too covers long keywords only, the one case
// in which Scan comes here.
void CHashEngine::ScanGathered(CMatchScan& scan) const { ScanBytes<false, false>(scan); }

#endif
