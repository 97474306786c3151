/*
 * Asks the processor on the first x86 call and keeps the answer; AVX2 is tested first, so the
 * higher level wins.
 */
#include "VectorLevel.h"

EVectorLevel VectorLevelOfThisCpu() {
#if defined(__i386__) || defined(__x86_64__)
  static const EVectorLevel level = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return EVectorLevel::kAvx2;
    if (__builtin_cpu_supports("ssse3")) return EVectorLevel::kSsse3;
    return EVectorLevel::kScalar;
  }();
  return level;
#else
  return EVectorLevel::kScalar;
#endif
}
