/*
 * Finds the lowest list index among the keywords that occur in a text on a character boundary of
 * the ANSI code page. Build copies the keywords into one pool, drops duplicates and what follows
 * an empty keyword, then prepares either nibble masks for a short list or hash tables; FindFirst
 * runs the scan that fits. A scan filters positions cheaply, verifies the candidates against the
 * pool and keeps the best index in a CScan. FindFirst changes no member, but Build must not run
 * while a scan reads the tables.
 */
#include "KeywordMatcher.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "CodePage.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define CORVANE_X86 1
#endif

namespace {

// Larger than any index of a kept keyword, so comparisons and std::min need no special case for a
// missing one; FindFirst turns it into -1.
constexpr int32_t kNone = INT32_MAX;
// Above this many distinct keywords the nibble masks of eight buckets let
// too much through; the hashed prefixes take over.
constexpr size_t kTeddyMax = 24;

inline uint32_t Load32(const unsigned char* p) {
  uint32_t w;
  // memcpy reads from an unaligned address without breaking the aliasing rules; four bytes must be
  // readable at p.
  std::memcpy(&w, p, sizeof w);
  return w;  // little-endian on every target we build
}

inline bool TestBit(const std::vector<uint64_t>& bits, uint32_t i) {
  return (bits[i >> 6] >> (i & 63)) & 1;
}
inline void SetBit(std::vector<uint64_t>& bits, uint32_t i) { bits[i >> 6] |= uint64_t(1) << (i & 63); }

unsigned Log2Ceil(size_t n) {
  unsigned b = 0;
  while ((size_t(1) << b) < n) ++b;
  return b;
}

// The long keywords' gate: a Bloom filter whose two bits for a key share one
// 32-bit word, so one load (or one gathered lane) tests both.
inline uint32_t GateWord(uint32_t w, unsigned shift) { return (w * 0x9E3779B1u) >> shift; }
inline uint32_t GateBits(uint32_t w) {
  // Bits 27 to 31 of the product pick one bit and bits 22 to 26 the other. For w = 1 the product
  // is 0x85EBCA77, which picks bits 16 and 23. Both picks may fall on the same bit; the key then
  // has only one.
  const uint32_t h = w * 0x85EBCA77u;
  return (uint32_t(1) << (h >> 27)) | (uint32_t(1) << ((h >> 22) & 31));
}
inline bool GatePasses(const std::vector<uint32_t>& gate, uint32_t w, unsigned shift) {
  // Both bits must be set. Keys added to the gate pass; others can pass by chance, so VerifyLong
  // still compares the bytes.
  const uint32_t bits = GateBits(w);
  return (gate[GateWord(w, shift)] & bits) == bits;
}
inline uint32_t HashSlot(uint32_t w) { return (w ^ (w >> 15)) * 0x85EBCA6Bu; }

}  // namespace

// One scan of one text: the best index so far and the character boundary walk.
class CKeywordMatcher::CScan {
 public:
  CScan(const bool* lead, const unsigned char* text, size_t length, int best)
      : text(text), length(length), best(best), m_lead(lead) {}

  // Whether pos starts a character. Positions never go back during a scan, so
  // the walk back stops at the last position already known to be a boundary,
  // or earlier at a byte that is no lead byte: the byte after it always starts
  // a character, whether it stood alone or ended a pair.
  bool AtBoundary(size_t pos) {
    // Steps back over the run of lead bytes before pos; they pair up from q, so an even count puts
    // pos at a character's start. With two lead bytes and then 'A', position 1 is one step from q
    // = 0 and inside a pair, while position 2 is two steps away and a start.
    size_t q = pos;
    while (q > m_known && m_lead[text[q - 1]]) --q;
    const bool boundary = ((pos - q) & 1) == 0;
    // If pos is the second byte of a pair, the pair starts at pos - 1, which is then the latest
    // known boundary.
    m_known = boundary ? pos : pos - 1;
    return boundary;
  }

  void Offer(int index, size_t pos) {
    if (index < best && AtBoundary(pos)) best = index;
  }

  const unsigned char* const text;
  const size_t length;
  int best;

 private:
  const bool* m_lead;
  size_t m_known = 0;
};

// Building from an empty list fills the lead table and leaves m_lowest at kNone, so FindFirst
// gives -1 until keywords are set.
CKeywordMatcher::CKeywordMatcher() { Build(CStringArray()); }

void CKeywordMatcher::Build(const CStringArray& keywords) {
  for (int b = 0; b < 256; ++b) m_lead[b] = IsAnsiLeadByte(static_cast<unsigned char>(b));
  m_empty = -1;
  m_lowest = kNone;
  m_pool.clear();
  std::fill(m_min1, m_min1 + 256, kNone);
  m_min2.clear();
  m_keys3.clear();
  m_min3.clear();
  m_gate2.clear();
  m_gate4.clear();
  m_gate4Shift = 32;
  m_groups.clear();
  m_groupShift = 32;
  m_entries.clear();
  m_has1 = m_has2 = m_has3 = m_hasLong = m_useGate2 = false;
  m_useTeddy = false;
  m_useGather = false;
  std::memset(m_nibbles, 0, sizeof m_nibbles);
  for (std::vector<Entry>& bucket : m_buckets) bucket.clear();

  // Nothing after the first empty keyword can win in a text that is not empty.
  int limit = keywords.GetSize();
  for (int i = 0; i < limit; ++i) {
    if (keywords[i].IsEmpty()) {
      m_empty = i;
      // This also ends the loop. For the list "foo", "", "bar" m_empty is 1 and only "foo" is
      // kept: a text where "foo" is found gives 0, another non-empty text 1.
      limit = i;
    }
  }
  std::vector<Entry> entries;
  entries.reserve(limit);
  size_t bytes = 0;
  for (int i = 0; i < limit; ++i) bytes += keywords[i].GetLength();
  m_pool.reserve(bytes);
  for (int i = 0; i < limit; ++i) {
    const CString& k = keywords[i];
    entries.push_back({i, static_cast<uint32_t>(m_pool.size()), static_cast<uint32_t>(k.GetLength())});
    m_pool.append(k.GetString(), k.GetLength());
  }
  if (entries.empty()) return;
  // A scan may stop as soon as it has this index, since no kept keyword has a lower one.
  m_lowest = entries.front().index;

  // Duplicates: only the first of equal keywords can ever be reported. Order
  // by the first four bytes, then by index, with one integer sort; entries
  // are in index order, so entries[i].index == i.
  const char* pool = m_pool.data();
  std::vector<uint64_t> order(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    unsigned char p[4] = {0, 0, 0, 0};
    std::memcpy(p, pool + e.offset, std::min<uint32_t>(e.length, 4));
    // First byte on top, so that integer order is byte order; keywords under four bytes are padded
    // with zeros. "abcd" at index 5 becomes 0x6162636400000005.
    const uint32_t prefix = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    order[i] = uint64_t(prefix) << 32 | i;
  }
  std::sort(order.begin(), order.end());
  auto same = [pool](const Entry& a, const Entry& b) {
    return a.length == b.length && std::memcmp(pool + a.offset, pool + b.offset, a.length) == 0;
  };
  std::vector<Entry> unique;
  unique.reserve(entries.size());
  for (size_t i = 0; i < order.size();) {
    size_t j = i;
    while (j < order.size() && (order[j] >> 32) == (order[i] >> 32)) ++j;
    const size_t first = unique.size();
    // For 16 entries, checking each against those already kept takes at most 120 comparisons.
    if (j - i <= 16) {
      for (size_t k = i; k < j; ++k) {
        const Entry& e = entries[uint32_t(order[k])];
        bool seen = false;
        for (size_t u = first; u < unique.size() && !seen; ++u) seen = same(unique[u], e);
        if (!seen) unique.push_back(e);
      }
    } else {
      // Many share these four bytes: sort them by their bytes to find equals.
      std::vector<Entry> run;
      for (size_t k = i; k < j; ++k) run.push_back(entries[uint32_t(order[k])]);
      // Stable, so among equal keywords the lowest index stays in front and is the one std::unique
      // keeps.
      std::stable_sort(run.begin(), run.end(), [pool](const Entry& a, const Entry& b) {
        const int c = std::memcmp(pool + a.offset, pool + b.offset, std::min(a.length, b.length));
        return c != 0 ? c < 0 : a.length < b.length;
      });
      run.erase(std::unique(run.begin(), run.end(), same), run.end());
      // Back to index order, which VerifyLong relies on to stop at the first match.
      std::sort(run.begin(), run.end(), [](const Entry& a, const Entry& b) { return a.index < b.index; });
      unique.insert(unique.end(), run.begin(), run.end());
    }
    i = j;
  }
  entries.swap(unique);

  // Counted after the duplicates are gone. Without the byte shuffle even a short list goes to the
  // hash tables.
  if (entries.size() <= kTeddyMax && KeywordMatcherHasByteShuffle()) {
    BuildTeddy(entries);
    return;
  }

  m_gate2.assign(65536 / 64, 0);
  std::vector<Entry> longEntries;
  for (const Entry& e : entries) {
    if (e.length >= 2) {
      const unsigned char* k = reinterpret_cast<const unsigned char*>(pool + e.offset);
      SetBit(m_gate2, uint32_t(k[0]) | uint32_t(k[1]) << 8);
    }
    if (e.length >= 4) {
      longEntries.push_back(e);
    } else {
      BuildShort(e);
    }
  }
  if (m_has3) {
    // Open addressing on the three bytes; 0xFFFFFFFF is no key of three bytes.
    std::vector<uint32_t> keys;
    std::vector<int32_t> mins;
    keys.swap(m_keys3);
    mins.swap(m_min3);
    const unsigned bits = Log2Ceil(keys.size() * 2);
    // At least twice as many slots as keys, so a free one ends a probe: 100 keys give 256 slots.
    m_keys3.assign(size_t(1) << bits, 0xFFFFFFFFu);
    m_min3.assign(size_t(1) << bits, kNone);
    const size_t mask = m_keys3.size() - 1;
    for (size_t i = 0; i < keys.size(); ++i) {
      size_t s = HashSlot(keys[i]) & mask;
      while (m_keys3[s] != 0xFFFFFFFFu && m_keys3[s] != keys[i]) s = (s + 1) & mask;
      m_keys3[s] = keys[i];
      m_min3[s] = std::min(m_min3[s], mins[i]);
    }
  }
  if (!longEntries.empty()) BuildLong(longEntries);
  // With many keywords nearly every pair of bytes in a text starts one, and
  // the first gate only costs time.
  m_useGate2 = longEntries.size() < 2048;
  m_useGather = HasGather();
}

void CKeywordMatcher::BuildShort(const Entry& e) {
  const unsigned char* k = reinterpret_cast<const unsigned char*>(m_pool.data() + e.offset);
  if (e.length == 1) {
    m_has1 = true;
    m_min1[k[0]] = std::min(m_min1[k[0]], e.index);
  } else if (e.length == 2) {
    if (!m_has2) m_min2.assign(65536, kNone);
    m_has2 = true;
    int32_t& slot = m_min2[uint32_t(k[0]) | uint32_t(k[1]) << 8];
    slot = std::min(slot, e.index);
  } else {
    // Gathered here; Build lays them out once all are known.
    m_has3 = true;
    m_keys3.push_back(uint32_t(k[0]) | uint32_t(k[1]) << 8 | uint32_t(k[2]) << 16);
    m_min3.push_back(e.index);
  }
}

void CKeywordMatcher::BuildLong(std::vector<Entry>& longEntries) {
  m_hasLong = true;
  const char* pool = m_pool.data();
  auto head = [pool](const Entry& e) {
    return Load32(reinterpret_cast<const unsigned char*>(pool + e.offset));
  };
  // Already sorted by their first four bytes, each group by list index.
  // About 32 bits per key: a text position passes with odds of about 1 in 200.
  const unsigned words = std::min(20u, std::max(7u, Log2Ceil(longEntries.size())));
  // Between 128 and 1048576 words. 1000 long keywords give 10 bits, 1024 words and a shift of 22,
  // so GateWord yields 0 to 1023.
  m_gate4.assign(size_t(1) << words, 0);
  m_gate4Shift = 32 - words;
  size_t groupCount = 0;
  for (size_t i = 0; i < longEntries.size(); ++i) {
    if (i == 0 || head(longEntries[i]) != head(longEntries[i - 1])) ++groupCount;
  }
  const unsigned slotBits = std::max(1u, Log2Ceil(groupCount * 2));
  m_groups.assign(size_t(1) << slotBits, Group{0, 0, 0});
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
    m_gate4[GateWord(w, m_gate4Shift)] |= GateBits(w);
    i = j;
  }
}

void CKeywordMatcher::BuildTeddy(std::vector<Entry> entries) {
  m_useTeddy = true;
  // Neighbours in byte order share a bucket, which keeps each bucket's masks
  // narrow; entries arrive sorted that way.
  const size_t buckets = std::min<size_t>(8, entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // Spreads the entries evenly: of 10, entries 0 and 1 go to bucket 0, entry 2 to bucket 1 and
    // entry 9 to bucket 7.
    const size_t b = i * buckets / entries.size();
    const Entry& e = entries[i];
    const unsigned char* k = reinterpret_cast<const unsigned char*>(m_pool.data() + e.offset);
    const uint8_t bit = static_cast<uint8_t>(1u << b);
    for (unsigned offset = 0; offset < 3; ++offset) {
      if (offset < e.length) {
        // A byte sets its bucket's bit once under its low and once under its high nibble: 'a',
        // 0x61, at low 1 and high 6. Keywords in one bucket can mix, so the low nibble of one and
        // the high nibble of another may let a foreign byte pass; VerifyBucket sorts that out.
        m_nibbles[offset][0][k[offset] & 15] |= bit;
        m_nibbles[offset][1][k[offset] >> 4] |= bit;
      } else {
        // Past the keyword's end any byte will do, so the bit goes to all nibbles: "ab" puts no
        // condition on the third byte.
        for (int n = 0; n < 16; ++n) {
          m_nibbles[offset][0][n] |= bit;
          m_nibbles[offset][1][n] |= bit;
        }
      }
    }
    m_buckets[b].push_back(e);
  }
  for (std::vector<Entry>& bucket : m_buckets) {
    // VerifyBucket stops at the first index that cannot win, which needs rising indexes within a
    // bucket.
    std::sort(bucket.begin(), bucket.end(),
              [](const Entry& a, const Entry& b) { return a.index < b.index; });
  }
}

// The result is the lowest list index, not the earliest place in the text. An empty text gives -1
// even if the list holds an empty keyword.
int CKeywordMatcher::FindFirst(const char* text, size_t length) const {
  if (length == 0) return -1;
  CScan scan(m_lead, reinterpret_cast<const unsigned char*>(text), length,
             m_empty >= 0 ? m_empty : kNone);
  // Skipped when nothing kept can beat the starting value, as with an empty list or an empty
  // keyword in first place.
  if (m_lowest < scan.best) {
    if (m_useTeddy) {
      ScanTeddy(scan);
    } else if (m_has1 || m_has2 || m_has3) {
      if (m_useGate2) {
        ScanHash<true, true>(scan);
      } else {
        ScanHash<true, false>(scan);
      }
    } else if (m_useGather) {
      ScanGate256(scan);
    } else if (m_useGate2) {
      ScanHash<false, true>(scan);
    } else {
      ScanHash<false, false>(scan);
    }
  }
  return scan.best == kNone ? -1 : scan.best;
}

int CKeywordMatcher::Lookup3(uint32_t key) const {
  const size_t mask = m_keys3.size() - 1;
  for (size_t s = HashSlot(key) & mask;; s = (s + 1) & mask) {
    if (m_keys3[s] == key) return m_min3[s];
    if (m_keys3[s] == 0xFFFFFFFFu) return kNone;
  }
}

// Probes for the group with this prefix, then tries its keywords by rising index. pos + 4 must lie
// within the text. One match, or one index that cannot win, settles the group.
void CKeywordMatcher::VerifyLong(CScan& scan, size_t pos, uint32_t prefix) const {
  const size_t mask = m_groups.size() - 1;
  for (size_t s = (HashSlot(prefix) >> m_groupShift) & mask;; s = (s + 1) & mask) {
    const Group& g = m_groups[s];
    if (g.count == 0) return;
    if (g.prefix != prefix) continue;
    const char* pool = m_pool.data();
    for (const Entry* e = &m_entries[g.begin], *end = e + g.count; e != end; ++e) {
      if (e->index >= scan.best) return;
      // For a six-byte keyword at position 10 of a 15-byte text the sum is 16, so the comparison
      // is not made.
      if (pos + e->length <= scan.length &&
          std::memcmp(scan.text + pos + 4, pool + e->offset + 4, e->length - 4) == 0) {
        // The group's best match; any later one starts at the same position.
        if (scan.AtBoundary(pos)) scan.best = e->index;
        return;
      }
    }
    return;
  }
}

// kShort adds the tables for one to three bytes, kGate2 the test of the first byte pair. As
// template parameters they are constants in the loop and cost no test per position.
template <bool kShort, bool kGate2>
void CKeywordMatcher::ScanHash(CScan& scan) const {
  const unsigned char* t = scan.text;
  const size_t n = scan.length;
  size_t i = 0;
  for (; i + 4 <= n; ++i) {
    const uint32_t w = Load32(t + i);
    if (kShort) {
      if (m_has1 && m_min1[t[i]] < scan.best) {
        scan.Offer(m_min1[t[i]], i);
        if (scan.best <= m_lowest) return;
      }
    }
    if (kGate2 && !TestBit(m_gate2, w & 0xFFFF)) continue;
    if (kShort) {
      if (m_has2 && m_min2[w & 0xFFFF] < scan.best) scan.Offer(m_min2[w & 0xFFFF], i);
      if (m_has3) {
        const int x = Lookup3(w & 0xFFFFFF);
        if (x < scan.best) scan.Offer(x, i);
      }
      if (scan.best <= m_lowest) return;
    }
    if (!GatePasses(m_gate4, w, m_gate4Shift)) continue;
    VerifyLong(scan, i, w);
    if (scan.best <= m_lowest) return;
  }
  if (!kShort) return;
  // The last three positions, where no long keyword fits.
  for (; i < n; ++i) {
    // A table is asked only if enough bytes remain: with n = 10, position 8 can hold two bytes,
    // position 9 one.
    if (m_has1 && m_min1[t[i]] < scan.best) scan.Offer(m_min1[t[i]], i);
    if (m_has2 && i + 2 <= n) {
      const uint32_t w = uint32_t(t[i]) | uint32_t(t[i + 1]) << 8;
      if (m_min2[w] < scan.best) scan.Offer(m_min2[w], i);
    }
    if (m_has3 && i + 3 <= n) {
      const int x = Lookup3(uint32_t(t[i]) | uint32_t(t[i + 1]) << 8 | uint32_t(t[i + 2]) << 16);
      if (x < scan.best) scan.Offer(x, i);
    }
    if (scan.best <= m_lowest) return;
  }
}

// Handles one block's candidates from left to right, the order AtBoundary needs. Bit j of mask
// stands for position base + j, and hits[j] holds its buckets. mask must not be 0, as
// __builtin_ctz is undefined for it. True means the scan is over.
bool CKeywordMatcher::VisitHits(CScan& scan, size_t base, const uint8_t* hits,
                                unsigned mask) const {
  do {
    const int j = __builtin_ctz(mask);
    mask &= mask - 1;
    VerifyBucket(scan, base + j, hits[j]);
    if (scan.best <= m_lowest) return true;
  } while (mask != 0);
  return false;
}

void CKeywordMatcher::VerifyBucket(CScan& scan, size_t pos, unsigned buckets) const {
  const char* pool = m_pool.data();
  while (buckets != 0) {
    const int b = __builtin_ctz(buckets);
    buckets &= buckets - 1;
    for (const Entry& e : m_buckets[b]) {
      if (e.index >= scan.best) break;
      if (pos + e.length <= scan.length &&
          std::memcmp(scan.text + pos, pool + e.offset, e.length) == 0) {
        if (!scan.AtBoundary(pos)) return;  // nothing else can start here either
        scan.best = e.index;
        // The bucket's best is found; another bucket may still hold a lower index.
        break;
      }
    }
  }
}

#ifdef CORVANE_X86

namespace {

struct CNibbleMasks {
  __m128i low[3], high[3];
};

// Byte j of the result has bit b set if p[j], p[j + 1] and p[j + 2] all fit the masks of bucket b.
// Reads 18 bytes from p.
__attribute__((target("ssse3"), always_inline)) inline __m128i NibbleBlock(
    const CNibbleMasks& m, const unsigned char* p) {
  // The 16-bit shift below drags in bits from the neighbouring byte; this mask removes them and
  // keeps the table index within 0 to 15.
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
  __m128i r = _mm_and_si128(_mm_shuffle_epi8(m.low[0], _mm_and_si128(v0, nibble)),
                            _mm_shuffle_epi8(m.high[0], _mm_and_si128(_mm_srli_epi16(v0, 4), nibble)));
  r = _mm_and_si128(r, _mm_shuffle_epi8(m.low[1], _mm_and_si128(v1, nibble)));
  r = _mm_and_si128(r, _mm_shuffle_epi8(m.high[1], _mm_and_si128(_mm_srli_epi16(v1, 4), nibble)));
  r = _mm_and_si128(r, _mm_shuffle_epi8(m.low[2], _mm_and_si128(v2, nibble)));
  r = _mm_and_si128(r, _mm_shuffle_epi8(m.high[2], _mm_and_si128(_mm_srli_epi16(v2, 4), nibble)));
  return r;
}

struct CCpu {
  bool ssse3, avx2;
  CCpu() {
    __builtin_cpu_init();
    ssse3 = __builtin_cpu_supports("ssse3") != 0;
    avx2 = __builtin_cpu_supports("avx2") != 0;
  }
};

const CCpu& Cpu() {
  static const CCpu cpu;
  return cpu;
}

}  // namespace

bool KeywordMatcherHasByteShuffle() { return Cpu().ssse3; }

// Scans from position i to the end, so that ScanTeddy256 can hand over its rest.
__attribute__((target("ssse3"))) void CKeywordMatcher::ScanTeddy128(CScan& scan, size_t i) const {
  CNibbleMasks m;
  for (int k = 0; k < 3; ++k) {
    m.low[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_nibbles[k][0]));
    m.high[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_nibbles[k][1]));
  }
  const unsigned char* t = scan.text;
  const size_t n = scan.length;
  const __m128i zero = _mm_setzero_si128();
  alignas(16) uint8_t hits[16];
  // NibbleBlock reads two bytes beyond its 16 positions, hence 18.
  for (; i + 18 <= n; i += 16) {
    const __m128i r = NibbleBlock(m, t + i);
    const unsigned mask = 0xFFFFu ^ static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(r, zero)));
    if (mask == 0) continue;
    _mm_store_si128(reinterpret_cast<__m128i*>(hits), r);
    if (VisitHits(scan, i, hits, mask)) return;
  }
  // The last bytes through a copy, so no load reads past the text.
  alignas(16) unsigned char tail[48] = {};
  const size_t rest = n - i;  // at most 17
  std::memcpy(tail, t + i, rest);
  // 17 bytes make two rounds, of 16 positions and of 1. The second round reads bytes 16 to 33 of
  // the 48, where zeros follow the text.
  for (size_t j = 0; j < rest; j += 16) {
    const size_t count = std::min<size_t>(16, rest - j);
    const __m128i r = NibbleBlock(m, tail + j);
    // Keeps only positions that lie in the text, since the padding could pass the masks: for count
    // = 1 just bit 0 remains.
    const unsigned mask =
        ((1u << count) - 1) & ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(r, zero)));
    if (mask == 0) continue;
    _mm_store_si128(reinterpret_cast<__m128i*>(hits), r);
    if (VisitHits(scan, i + j, hits, mask)) return;
  }
}

// The same masks over 32 bytes at a time; the last bytes go the 16-byte way.
__attribute__((target("avx2"))) void CKeywordMatcher::ScanTeddy256(CScan& scan) const {
  __m256i low[3], high[3];
  for (int k = 0; k < 3; ++k) {
    // The 256-bit shuffle looks up within each 128-bit half, so both halves need the full table.
    low[k] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_nibbles[k][0])));
    high[k] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_nibbles[k][1])));
  }
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i zero = _mm256_setzero_si256();
  const unsigned char* t = scan.text;
  const size_t n = scan.length;
  alignas(32) uint8_t hits[32];
  size_t i = 0;
  for (; i + 34 <= n; i += 32) {
    __m256i r = _mm256_set1_epi8(-1);
    for (int k = 0; k < 3; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + k));
      r = _mm256_and_si256(r, _mm256_shuffle_epi8(low[k], _mm256_and_si256(v, nibble)));
      r = _mm256_and_si256(
          r, _mm256_shuffle_epi8(high[k], _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
    }
    const unsigned mask = ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(r, zero)));
    if (mask == 0) continue;
    _mm256_store_si256(reinterpret_cast<__m256i*>(hits), r);
    if (VisitHits(scan, i, hits, mask)) return;
  }
  ScanTeddy128(scan, i);
}

void CKeywordMatcher::ScanTeddy(CScan& scan) const {
  if (Cpu().avx2) {
    ScanTeddy256(scan);
  } else {
    ScanTeddy128(scan, 0);
  }
}

// The hashed gate of the long keywords for eight positions at a time: their
// four-byte windows, hashed together, the gate's bits gathered together.
__attribute__((target("avx2"))) void CKeywordMatcher::ScanGate256(CScan& scan) const {
  // Window k takes bytes k to k + 3. The shuffle stays within 128-bit halves, so the 16 bytes are
  // loaded into both: the lower half builds windows 0 to 3, the upper 4 to 7.
  const __m256i windows = _mm256_setr_epi8(0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6,  //
                                           4, 5, 6, 7, 5, 6, 7, 8, 6, 7, 8, 9, 7, 8, 9, 10);
  // These two factors must equal those in GateWord and GateBits, which set the gate's bits;
  // otherwise keywords would be missed.
  const __m256i wordFactor = _mm256_set1_epi32(static_cast<int>(0x9E3779B1u));
  const __m256i bitFactor = _mm256_set1_epi32(static_cast<int>(0x85EBCA77u));
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i low5 = _mm256_set1_epi32(31);
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(m_gate4Shift));
  const int* gate = reinterpret_cast<const int*>(m_gate4.data());
  const unsigned char* t = scan.text;
  const size_t n = scan.length;
  size_t i = 0;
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
    while (mask != 0) {
      const int k = __builtin_ctz(mask);
      mask &= mask - 1;
      VerifyLong(scan, i + k, Load32(t + i + k));
      if (scan.best <= m_lowest) return;
    }
  }
  for (; i + 4 <= n; ++i) {
    const uint32_t w = Load32(t + i);
    if (!GatePasses(m_gate4, w, m_gate4Shift)) continue;
    VerifyLong(scan, i, w);
    if (scan.best <= m_lowest) return;
  }
}

bool CKeywordMatcher::HasGather() { return Cpu().avx2; }

#else

// False sends Build to the hash tables whatever the list's length, so the empty ScanTeddy is not
// reached; HasGather does the same for ScanGate256.
bool KeywordMatcherHasByteShuffle() { return false; }
void CKeywordMatcher::ScanTeddy(CScan&) const {}
void CKeywordMatcher::ScanGate256(CScan&) const {}
bool CKeywordMatcher::HasGather() { return false; }

#endif
