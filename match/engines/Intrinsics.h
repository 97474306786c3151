// The x86 vector intrinsics, and the target of the code that uses them.
// Only the files of one instruction set include it: ...Ssse3.h/.cpp and
// ...Avx2.h/.cpp, which guard their code with CORVANE_X86. Each function of
// theirs carries its set's target attribute rather than the file a -m flag:
// inline functions of the shared headers (the boundary walk, the standard
// library) compiled in such a file keep the plain target, so that no copy of
// theirs with vector instructions can stand in for the plain one at link time.
#pragma once

#include "VectorLevel.h"

#ifdef CORVANE_X86
#include <immintrin.h>
#define CORVANE_SSSE3 __attribute__((target("ssse3")))
#define CORVANE_AVX2 __attribute__((target("avx2")))
#define CORVANE_INLINE __attribute__((always_inline)) inline
#endif
