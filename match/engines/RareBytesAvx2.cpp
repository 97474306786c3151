// Whether a text has a rare byte, 64 bytes a round with AVX2.
#include "Intrinsics.h"
#include "RareBytes.h"

#ifdef CORVANE_X86

namespace {

// A byte is rare when its high nibble's classes and its low nibble's share
// one: 1 the controls of 0x00 to 0x0F but tab, line feed and carriage
// return; 2 every byte of 0x10 to 0x1F and 0x80 to 0x9F; 4 0x7F and 0xFF;
// 8 0xA0. Reads p[0, 32); byte j is not zero when p[j] is rare.
CORVANE_AVX2 CORVANE_INLINE __m256i Rare256(const unsigned char* p) {
  const __m256i high = _mm256_setr_epi8(1, 2, 0, 0, 0, 0, 0, 4, 2, 2, 8, 0, 0, 0, 0, 4,
                                        1, 2, 0, 0, 0, 0, 0, 4, 2, 2, 8, 0, 0, 0, 0, 4);
  const __m256i low = _mm256_setr_epi8(11, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 3, 3, 2, 3, 7,
                                       11, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 3, 3, 2, 3, 7);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return _mm256_and_si256(_mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)),
                          _mm256_shuffle_epi8(low, _mm256_and_si256(v, nibble)));
}

}  // namespace

CORVANE_AVX2 bool CRareBytes::AnyAvx2(const unsigned char* t, size_t n) {
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m256i any = _mm256_or_si256(Rare256(t + i), Rare256(t + i + 32));
    if (!_mm256_testz_si256(any, any)) return true;
  }
  for (; i < n; ++i) {
    if (IsRare(t[i])) return true;
  }
  return false;
}

#endif
