#include "NibbleEngine.h"

#include <algorithm>
#include <cstring>

#include "Intrinsics.h"

void CNibbleEngine::Build(const std::vector<KeywordEntry>& entries, const char* pool,
                          EVectorLevel level) {
  m_avx2 = level >= EVectorLevel::kAvx2;
  std::memset(m_nibbles, 0, sizeof m_nibbles);
  for (std::vector<KeywordEntry>& bucket : m_buckets) bucket.clear();
  if (entries.empty()) return;
  // Neighbours in byte order share a bucket, which keeps each bucket's masks
  // narrow; entries arrive sorted that way.
  const size_t buckets = std::min<size_t>(8, entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t b = i * buckets / entries.size();
    const KeywordEntry& e = entries[i];
    const unsigned char* k = reinterpret_cast<const unsigned char*>(pool + e.offset);
    const uint8_t bit = static_cast<uint8_t>(1u << b);
    for (unsigned offset = 0; offset < 3; ++offset) {
      if (offset < e.length) {
        m_nibbles[offset][0][k[offset] & 15] |= bit;
        m_nibbles[offset][1][k[offset] >> 4] |= bit;
      } else {
        for (int n = 0; n < 16; ++n) {
          m_nibbles[offset][0][n] |= bit;
          m_nibbles[offset][1][n] |= bit;
        }
      }
    }
    m_buckets[b].push_back(e);
  }
  for (std::vector<KeywordEntry>& bucket : m_buckets) {
    std::sort(bucket.begin(), bucket.end(),
              [](const KeywordEntry& a, const KeywordEntry& b) { return a.index < b.index; });
  }
}

bool CNibbleEngine::VisitHits(CMatchScan& scan, size_t base, const uint8_t* hits,
                              uint64_t mask) const {
  do {
    const int j = __builtin_ctzll(mask);
    mask &= mask - 1;
    VerifyBuckets(scan, base + j, hits[j]);
    if (scan.Done()) return true;
  } while (mask != 0);
  return false;
}

void CNibbleEngine::VerifyBuckets(CMatchScan& scan, size_t pos, unsigned buckets) const {
  while (buckets != 0) {
    const int b = __builtin_ctz(buckets);
    buckets &= buckets - 1;
    for (const KeywordEntry& e : m_buckets[b]) {
      if (e.index >= scan.best) break;
      if (pos + e.length <= scan.length &&
          std::memcmp(scan.text + pos, scan.pool + e.offset, e.length) == 0) {
        if (!scan.AtBoundary(pos)) return;  // nothing else can start here either
        scan.best = e.index;
        break;
      }
    }
  }
}

#ifdef CORVANE_X86

namespace {

struct CMasks128 {
  __m128i low[3], high[3];
};

__attribute__((target("ssse3"), always_inline)) inline __m128i Block128(const CMasks128& m,
                                                                        const unsigned char* p) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  __m128i r = _mm_set1_epi8(-1);
  for (int k = 0; k < 3; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    r = _mm_and_si128(r, _mm_shuffle_epi8(m.low[k], _mm_and_si128(v, nibble)));
    r = _mm_and_si128(r, _mm_shuffle_epi8(m.high[k], _mm_and_si128(_mm_srli_epi16(v, 4), nibble)));
  }
  return r;
}

struct CMasks256 {
  __m256i low[3], high[3];
};

__attribute__((target("avx2"), always_inline)) inline __m256i Block256(const CMasks256& m,
                                                                       const unsigned char* p) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i r = _mm256_set1_epi8(-1);
  for (int k = 0; k < 3; ++k) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
    r = _mm256_and_si256(r, _mm256_shuffle_epi8(m.low[k], _mm256_and_si256(v, nibble)));
    r = _mm256_and_si256(
        r, _mm256_shuffle_epi8(m.high[k], _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
  }
  return r;
}

__attribute__((target("avx2"), always_inline)) inline uint32_t NonZero256(__m256i r) {
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(r, _mm256_setzero_si256())));
}

}  // namespace

__attribute__((target("ssse3"))) void CNibbleEngine::Scan128(CMatchScan& scan, size_t i) const {
  CMasks128 m;
  for (int k = 0; k < 3; ++k) {
    m.low[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_nibbles[k][0]));
    m.high[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_nibbles[k][1]));
  }
  const unsigned char* t = scan.text;
  const size_t n = scan.length;
  const __m128i zero = _mm_setzero_si128();
  uint8_t hits[16];
  for (; i + 18 <= n; i += 16) {
    const __m128i r = Block128(m, t + i);
    const unsigned mask = 0xFFFFu ^ static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(r, zero)));
    if (mask == 0) continue;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hits), r);
    if (VisitHits(scan, i, hits, mask)) return;
  }
  // The last bytes through a copy, so no load reads past the text.
  unsigned char tail[48] = {};
  const size_t rest = n - i;  // at most 17
  std::memcpy(tail, t + i, rest);
  for (size_t j = 0; j < rest; j += 16) {
    const size_t count = std::min<size_t>(16, rest - j);
    const __m128i r = Block128(m, tail + j);
    const unsigned mask =
        ((1u << count) - 1) & ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(r, zero)));
    if (mask == 0) continue;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hits), r);
    if (VisitHits(scan, i + j, hits, mask)) return;
  }
}

// The same masks over 64 bytes a round, with one test for both halves; the
// last bytes through a zero-padded copy.
__attribute__((target("avx2"))) void CNibbleEngine::Scan256(CMatchScan& scan) const {
  CMasks256 m;
  for (int k = 0; k < 3; ++k) {
    m.low[k] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_nibbles[k][0])));
    m.high[k] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_nibbles[k][1])));
  }
  const unsigned char* t = scan.text;
  const size_t n = scan.length;
  uint8_t hits[64];
  size_t i = 0;
  for (; i + 66 <= n; i += 64) {
    const __m256i r0 = Block256(m, t + i);
    const __m256i r1 = Block256(m, t + i + 32);
    if (_mm256_testz_si256(_mm256_or_si256(r0, r1), _mm256_or_si256(r0, r1))) continue;
    const uint64_t mask = uint64_t(NonZero256(r1)) << 32 | NonZero256(r0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(hits), r0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(hits + 32), r1);
    if (VisitHits(scan, i, hits, mask)) return;
  }
  unsigned char tail[64 + 34] = {};
  const size_t rest = n - i;  // at most 65
  std::memcpy(tail, t + i, rest);
  for (size_t j = 0; j < rest; j += 32) {
    const __m256i r = Block256(m, tail + j);
    uint32_t mask = NonZero256(r);
    if (rest - j < 32) mask &= (uint32_t(1) << (rest - j)) - 1;
    if (mask == 0) continue;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(hits), r);
    if (VisitHits(scan, i + j, hits, mask)) return;
  }
}

void CNibbleEngine::Scan(CMatchScan& scan) const {
  if (m_avx2) {
    Scan256(scan);
  } else {
    Scan128(scan, 0);
  }
}

#else

void CNibbleEngine::Scan(CMatchScan&) const {}

#endif
