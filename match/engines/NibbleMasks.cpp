/*
 * Maps a vector level to the kernel that lists passing positions.
 */
#include "NibbleMasks.h"

PassingPositionsKernel PassingPositionsAt(EVectorLevel level) {
  // Without CORVANE_X86 only the null row remains.
  static constexpr CKernel<PassingPositionsKernel> kernels[] = {
#ifdef CORVANE_X86
      {EVectorLevel::kAvx2, &PassingPositionsAvx2},
#endif
      {EVectorLevel::kScalar, nullptr},
  };
  return PickKernel(kernels, level);
}
