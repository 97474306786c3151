// The vector instructions an engine may use: the one place that asks the
// processor, and the one rule by which code of a level is taken or passed
// over, for the chooser's rows and for each engine's kernels alike.
#pragma once

#include <cstddef>

#if defined(__i386__) || defined(__x86_64__)
#define CORVANE_X86 1
#endif

enum class EVectorLevel {
  kScalar,  // plain code only
  kSsse3,   // 16-byte byte shuffles
  kAvx2,    // 32-byte shuffles and gathers
};

// The best level this processor runs (kScalar off x86), asked once and kept
// for the process.
EVectorLevel VectorLevelOfThisCpu();

// Whether code that needs `needs` may run where `level` is allowed.
constexpr bool LevelRuns(EVectorLevel level, EVectorLevel needs) { return needs <= level; }

// One of an engine's kernels, code for one vector level. An engine lists
// them best first, the last for plain code (which may be none: the engine
// then goes without that step), and picks once, when it is built, so that a
// scan never asks again.
template <typename Kernel>
struct CKernel {
  EVectorLevel needs;
  Kernel kernel;
};

template <typename Kernel, size_t N>
Kernel PickKernel(const CKernel<Kernel> (&kernels)[N], EVectorLevel level) {
  for (const CKernel<Kernel>& k : kernels) {
    if (LevelRuns(level, k.needs)) return k.kernel;
  }
  return Kernel();
}
