// Tables as a Jet 4 file lays them out: columns numbered, each placed in the
// fixed area or among the variable data of a row, names checked as Access
// checks them.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "MdbTable.h"

struct SMdbColumnLayout {
  SMdbColumnDef column;
  std::u16string name;
  unsigned number = 0;       // its bit in the null mask
  unsigned varIndex = 0;     // variable columns only
  unsigned fixedOffset = 0;  // fixed columns only, after the column count
};

struct SMdbTableLayout {
  const CMdbTable* table = nullptr;
  std::string name;
  std::u16string name16;
  bool system = false;
  std::vector<SMdbColumnLayout> columns;
  unsigned varCount = 0;
  unsigned fixedSize = 0;  // bytes of the fixed area
};

// The layout of table; throws SMdbBuildError when a name or a column is not
// one Access would take.
SMdbTableLayout LayOutMdbTable(const CMdbTable& table, bool system);

// The catalog's layout, then each table's, as long as no two names differ
// only in ASCII case and none claims the system's MSys prefix.
std::vector<SMdbTableLayout> LayOutMdbTables(const CMdbTable& catalog, const std::deque<CMdbTable>& tables);
