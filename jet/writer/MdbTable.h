// A table to be written: its name, its columns and its rows, kept as given
// until the writer lays them out (and checks them).
#pragma once

#include <string>
#include <vector>

#include "MdbColumnDef.h"
#include "MdbValue.h"

class CMdbTable {
 public:
  CMdbTable(std::string name, std::vector<SMdbColumnDef> columns)
      : m_name(std::move(name)), m_columns(std::move(columns)) {}

  void AddRow(std::vector<CMdbValue> values) { m_rows.push_back(std::move(values)); }
  // A row of one value, moved in (a braced list would copy it).
  void AddRow(CMdbValue value) {
    m_rows.emplace_back(1);
    m_rows.back()[0] = std::move(value);
  }
  void Reserve(size_t rows) { m_rows.reserve(rows); }

  const std::string& name() const { return m_name; }
  const std::vector<SMdbColumnDef>& columns() const { return m_columns; }
  const std::vector<std::vector<CMdbValue>>& rows() const { return m_rows; }

 private:
  std::string m_name;
  std::vector<SMdbColumnDef> m_columns;
  std::vector<std::vector<CMdbValue>> m_rows;
};
