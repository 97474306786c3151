#include "NibbleEngine.h"

#include <algorithm>
#include <cstring>


void CNibbleEngine::Build(const std::vector<KeywordEntry>& entries, const char* pool,
                          EVectorLevel level) {
  m_avx2 = level >= EVectorLevel::kAvx2;
  m_masks = CNibbleMasks();
  for (std::vector<KeywordEntry>& bucket : m_buckets) bucket.clear();
  if (entries.empty()) return;
  // Neighbours in byte order share a bucket, which keeps each bucket's masks
  // narrow; entries arrive sorted that way.
  const size_t buckets = std::min<size_t>(8, entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t b = i * buckets / entries.size();
    const KeywordEntry& e = entries[i];
    const unsigned char* k = reinterpret_cast<const unsigned char*>(pool + e.offset);
    m_masks.Add(k, e.length, static_cast<unsigned>(b));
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


__attribute__((target("ssse3"))) void CNibbleEngine::Scan128(CMatchScan& scan, size_t i) const {
  const CMasks128 m(m_masks);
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
  const CMasks256 m(m_masks);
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
