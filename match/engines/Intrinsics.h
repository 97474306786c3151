// The x86 vector intrinsics, where the target has them. Engines guard their
// vector code with CORVANE_X86 and pick it at run time by EVectorLevel.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define CORVANE_X86 1
#endif
