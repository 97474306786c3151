// A row as a data page stores it: the column count, the fixed area, the
// variable data, their offsets in reverse order and their count, then the
// null mask (for Yes/No, the value). Each value is checked against its
// column; whatever a reader would not give back exactly is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MdbLongValueWriter.h"
#include "MdbTableLayout.h"

class CMdbRowEncoder {
 public:
  explicit CMdbRowEncoder(CMdbLongValueWriter& longValues) : m_longValues(longValues) {}

  // The row of values, valid until the next call; row counts from 1, for
  // the messages. Memo and OLE values stay inline while the row has room,
  // else they go to long-value pages as the row is encoded. Throws
  // SMdbBuildError with the table, row and column of a value that cannot be
  // written.
  const std::vector<uint8_t>& Encode(const SMdbTableLayout& table, const std::vector<CMdbValue>& values, size_t row);

 private:
  // The stored bytes of a Text or Memo value.
  void TextBytes(const SMdbTableLayout& t, size_t row, const SMdbColumnLayout& c, const CMdbValue& v,
                 std::vector<uint8_t>& out);

  CMdbLongValueWriter& m_longValues;
  // Kept from row to row so that their memory is reused.
  std::vector<std::vector<uint8_t>> m_varData;
  std::vector<uint32_t> m_offsets;
  std::vector<uint8_t> m_row;
  std::u16string m_text16;
};
