// The rows one statement gave, each field typed as ADO types it.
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
