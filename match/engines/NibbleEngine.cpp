#include "NibbleEngine.h"

#include <algorithm>
#include <cstring>


void CNibbleEngine::Build(const std::vector<KeywordEntry>& entries, const char* pool,
                          EVectorLevel level) {
  m_avx2 = level >= EVectorLevel::kAvx2;
  m_masks = CNibbleMasks();
  m_shortBuckets = 0;
  for (std::vector<KeywordEntry>& bucket : m_buckets) bucket.clear();
  for (std::vector<CHead>& heads : m_heads) heads.clear();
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
    if (e.length < 3) m_shortBuckets |= 1u << b;
  }
  for (size_t b = 0; b < 8; ++b) {
    std::vector<KeywordEntry>& bucket = m_buckets[b];
    std::sort(bucket.begin(), bucket.end(),
              [](const KeywordEntry& x, const KeywordEntry& y) { return x.index < y.index; });
    for (const KeywordEntry& e : bucket) {
      unsigned char head[4] = {0, 0, 0, 0}, mask[4] = {0, 0, 0, 0};
      for (uint32_t j = 0; j < 4 && j < e.length; ++j) {
        head[j] = static_cast<unsigned char>(pool[e.offset + j]);
        mask[j] = 0xFF;
      }
      m_heads[b].push_back({LoadWord32(head), LoadWord32(mask)});
    }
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
    const std::vector<KeywordEntry>& bucket = m_buckets[b];
    for (size_t k = 0; k < bucket.size(); ++k) {
      const KeywordEntry& e = bucket[k];
      if (e.index >= scan.best) break;
      // Most positions that pass the masks differ within four bytes: those
      // are told apart without a call.
      const CHead& h = m_heads[b][k];
      if (pos + 4 <= scan.length && (LoadWord32(scan.text + pos) & h.mask) != h.bytes) continue;
      if (pos + e.length <= scan.length &&
          std::memcmp(scan.text + pos, scan.pool + e.offset, e.length) == 0) {
        if (!scan.AtBoundary(pos)) return;  // nothing else can start here either
        scan.best = e.index;
        break;
      }
    }
  }
}

// Past the last position with three bytes only keywords under three bytes
// can start; the masks would read past the text there.
void CNibbleEngine::ScanLastTwo(CMatchScan& scan) const {
  if (m_shortBuckets == 0) return;
  for (size_t pos = scan.length >= 2 ? scan.length - 2 : 0; pos < scan.length; ++pos) {
    VerifyBuckets(scan, pos, m_shortBuckets);
    if (scan.Done()) return;
  }
}

#ifdef CORVANE_X86


__attribute__((target("ssse3"))) void CNibbleEngine::Scan128(CMatchScan& scan, size_t i) const {
  const CMasks128 m(m_masks);
  const unsigned char* t = scan.text;
  const size_t n = scan.length;
  const __m128i zero = _mm_setzero_si128();
  uint8_t hits[16];
  // A lambda would not inherit this function's target, so the hits are
  // stored before each call and it holds no vector.
  auto visit = [&](size_t at, unsigned mask) { return VisitHits(scan, at, hits, mask); };
  if (n >= 18) {
    for (; i + 18 <= n; i += 16) {
      const __m128i r = Block128(m, t + i);
      const unsigned mask = 0xFFFFu ^ static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(r, zero)));
      if (mask != 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(hits), r);
        if (visit(i, mask)) return;
      }
    }
    if (i + 3 <= n) {
      // One block that ends where the text does, past what was seen.
      const size_t at = n - 18;
      const __m128i r = Block128(m, t + at);
      const unsigned mask = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(r, zero))) &
                            0xFFFFu & ~((1u << (i - at)) - 1);
      if (mask != 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(hits), r);
        if (visit(at, mask)) return;
      }
    }
    return ScanLastTwo(scan);
  }
  // A short text through a zero-padded copy, so no load reads past it.
  unsigned char tail[16 + 18] = {};
  const size_t rest = n - i;  // at most 17
  std::memcpy(tail, t + i, rest);
  for (size_t j = 0; j < rest; j += 16) {
    const size_t count = std::min<size_t>(16, rest - j);
    const __m128i r = Block128(m, tail + j);
    const unsigned mask =
        ((1u << count) - 1) & ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(r, zero)));
    if (mask != 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(hits), r);
      if (visit(i + j, mask)) return;
    }
  }
}

// The same masks over 64 bytes a round, with one test for both halves; the
// last positions in blocks of 32 whose last one ends where the text does.
__attribute__((target("avx2"))) void CNibbleEngine::Scan256(CMatchScan& scan) const {
  const unsigned char* t = scan.text;
  const size_t n = scan.length;
  if (n < 34) return Scan128(scan, 0);
  const CMasks256 m(m_masks);
  uint8_t hits[64];
  size_t i = 0;
  for (; i + 66 <= n; i += 64) {
    __builtin_prefetch(t + i + 4096);  // a prefetch never faults, past the text too
    const __m256i r0 = Block256(m, t + i);
    const __m256i r1 = Block256(m, t + i + 32);
    if (_mm256_testz_si256(_mm256_or_si256(r0, r1), _mm256_or_si256(r0, r1))) continue;
    const uint64_t mask = uint64_t(NonZero256(r1)) << 32 | NonZero256(r0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(hits), r0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(hits + 32), r1);
    if (VisitHits(scan, i, hits, mask)) return;
  }
  // Every position with its three bytes in the text; a block that would
  // read past the end moves back and skips what the one before it saw.
  while (i + 3 <= n) {
    const size_t at = std::min(i, n - 34);
    const __m256i r = Block256(m, t + at);
    const uint32_t mask = NonZero256(r) & ~((uint32_t(1) << (i - at)) - 1);
    i = at + 32;
    if (mask == 0) continue;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(hits), r);
    if (VisitHits(scan, at, hits, mask)) return;
  }
  ScanLastTwo(scan);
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
