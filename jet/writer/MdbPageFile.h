// The pages of a Jet 4 file being built, all in memory, and the rows packed
// into its data pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "JetFormat.h"

class CMdbPageFile {
 public:
  // The longest row a data page holds: all of it but its header and the
  // row's offset.
  static constexpr size_t kMaxRowBytes = kJet4PageSize - kJetDataRowsAt - 2;

  // A new zeroed page at the end; throws SMdbBuildError past the 2 GB a
  // Jet 4 file can hold.
  uint32_t Allocate();
  // A new empty data page of owner (a definition page, or one of the owners
  // that are no table).
  uint32_t NewDataPage(uint32_t owner);

  // Whether a row of length bytes fits data page page.
  bool Fits(uint32_t page, size_t length) const;
  // Adds a row to a data page it fits, below the rows already there, and
  // returns the row's pointer (page << 8 | its number).
  uint32_t AddRow(uint32_t page, const uint8_t* row, size_t length);

  uint8_t* Page(uint32_t page) { return m_bytes.data() + static_cast<size_t>(page) * kJet4PageSize; }
  const uint8_t* Page(uint32_t page) const { return m_bytes.data() + static_cast<size_t>(page) * kJet4PageSize; }
  uint32_t PageCount() const { return m_pageCount; }
  // The file's bytes, moved out.
  std::vector<uint8_t> TakeBytes() { return std::move(m_bytes); }

 private:
  std::vector<uint8_t> m_bytes;
  uint32_t m_pageCount = 0;
};
