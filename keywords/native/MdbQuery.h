// Runs one statement on an Access file through libmdbsql and returns every
// row, each field typed as ADO types it. libmdb is not safe on damaged files
// (it can loop, abort or print), so the work runs in a child process with no
// output of its own, under a time limit, and hands its rows back over a pipe.
#pragma once

#include <string>
#include <vector>

#include "Platform.h"

// One field value: vt says which member holds it.
struct MdbCell {
  VARTYPE vt = VT_NULL;
  LONGLONG integer = 0;     // VT_BOOL, VT_UI1, VT_I2, VT_I4, VT_CY
  double real = 0;          // VT_R4, VT_R8, VT_DATE
  std::u16string text;      // VT_BSTR
  std::vector<BYTE> bytes;  // VT_ARRAY | VT_UI1
  DECIMAL decimal{};        // VT_DECIMAL
};

struct MdbResult {
  std::vector<std::string> columns;  // as the table names them (UTF-8)
  std::vector<std::vector<MdbCell>> rows;
};

// S_OK with every row, or a failure code and no rows: the file cannot be
// read, lacks the table or a column, gives fewer rows than its table holds,
// or the reader stopped answering within the time limit.
HRESULT RunMdbQuery(const std::string& path, const std::string& statement, MdbResult& result);

// How long the reader may go without sending anything before it is stopped.
void SetMdbQueryTimeLimit(int milliseconds);
