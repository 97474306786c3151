// What an engine is built from: its part of the deduplicated list, the
// bytes of the keywords, and the vector level it may use. Every engine of
// the chooser's table (EngineTable.h) has the same three members:
//   static bool Suits(size_t keywords, size_t shortest);  // for its part of a list of this shape
//   void Build(const CEngineInput& input);
//   void Scan(CMatchScan& scan) const;
#pragma once

#include <cstddef>
#include <vector>

#include "KeywordEntry.h"
#include "VectorLevel.h"

struct CEngineInput {
  // Distinct, sorted by their first four bytes, then by index.
  const std::vector<KeywordEntry>& entries;
  const char* pool;  // the keywords' bytes
  size_t shortest;   // bytes of the shortest of entries
  // The best this processor runs, or less when a test asks for less: the
  // engine picks its kernels for it once, here.
  EVectorLevel level;
};
