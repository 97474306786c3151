// The answer of one statement as the reader sent it (RowWire.h), checked
// whole when it arrives and kept as it came: each cell becomes a VARIANT
// only when asked for, straight from its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform.h"

class CMdbRows {
 public:
  // Takes data; false, with nothing kept, unless it is a whole and sound
  // answer whose every cell is of a type and size ADO knows.
  bool Parse(std::vector<char> data);
  void Clear();

  size_t ColumnCount() const { return m_columns.size(); }
  size_t RowCount() const { return m_columns.empty() ? 0 : m_cells.size() / m_columns.size(); }
  const std::string& ColumnName(size_t column) const { return m_columns[column]; }  // UTF-8
  // The column of that name, ASCII letters in either case, or ColumnCount().
  size_t FindColumn(const OLECHAR* name, size_t length) const;
  // A new VARIANT of the cell; E_OUTOFMEMORY when it cannot be made.
  HRESULT CellValue(size_t row, size_t column, VARIANT* out) const;

 private:
  std::vector<char> m_data;
  std::vector<std::string> m_columns;
  std::vector<std::u16string> m_wideColumns;
  std::vector<uint32_t> m_cells;  // where each cell starts in m_data, row by row
};
