// A table to be written: its name, its columns and its rows, kept as given
// until the writer lays them out (and checks them).
#pragma once

#include <string>
#include <vector>

#include "MdbColumnDef.h"
#include "MdbValue.h"

class MdbTable {
 public:
  MdbTable(std::string name, std::vector<MdbColumnDef> columns)
      : name_(std::move(name)), columns_(std::move(columns)) {}

  void AddRow(std::vector<MdbValue> values) { rows_.push_back(std::move(values)); }
  // A row of one value, moved in (a braced list would copy it).
  void AddRow(MdbValue value) {
    rows_.emplace_back(1);
    rows_.back()[0] = std::move(value);
  }
  void Reserve(size_t rows) { rows_.reserve(rows); }

  const std::string& name() const { return name_; }
  const std::vector<MdbColumnDef>& columns() const { return columns_; }
  const std::vector<std::vector<MdbValue>>& rows() const { return rows_; }

 private:
  std::string name_;
  std::vector<MdbColumnDef> columns_;
  std::vector<std::vector<MdbValue>> rows_;
};
