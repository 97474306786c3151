// Reads rows back out of a page file as a reader finds them: from a row
// pointer through the page's offset table, each row ending where the row
// added before it starts.
#pragma once

#include <cstdint>
#include <vector>

#include "JetFormat.h"
#include "LittleEndian.h"
#include "MdbPageFile.h"

inline std::vector<uint8_t> RowAt(const CMdbPageFile& file, uint32_t pointer) {
  const uint8_t* p = file.Page(pointer >> 8);
  const unsigned row = pointer & 0xFF;
  if (p[0] != kJetDataPage || row >= Get16(p + kJetDataRowCountAt)) return {};
  const size_t start = Get16(p + kJetDataRowsAt + 2 * row) & kJetRowOffsetMask;
  const size_t end = row == 0 ? kJet4PageSize : Get16(p + kJetDataRowsAt + 2 * (row - 1)) & kJetRowOffsetMask;
  return std::vector<uint8_t>(p + start, p + end);
}
