// The vector instructions an engine may use, found at run time.
#pragma once

enum class EVectorLevel {
  kScalar,  // plain code only
  kSsse3,   // 16-byte byte shuffles
  kAvx2,    // 32-byte shuffles and gathers
};

// The best level this processor runs (kScalar off x86).
EVectorLevel VectorLevelOfThisCpu();
