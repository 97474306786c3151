// A column of a table the writer lays out: its name, its Access type and the
// few attributes some types carry.
#pragma once

#include <cstdint>
#include <string>

enum class EMdbType {
  kBoolean,   // Yes/No: held in the null mask, so never NULL
  kByte,      // 8-bit unsigned
  kInteger,   // 16-bit signed
  kLong,      // 32-bit signed
  kCurrency,  // 64-bit signed ten-thousandths
  kSingle,    // IEEE float
  kDouble,    // IEEE double
  kDateTime,  // double: days since 1899-12-30
  kText,      // up to 255 UTF-16 code units
  kOle,       // long binary
  kMemo,      // long text
  kNumeric,   // scaled decimal, precision 1..28
};

const char* MdbTypeName(EMdbType type);

// Whether a row keeps the type in its fixed area rather than among the
// variable data: all but Text, Memo and OLE.
inline bool IsFixedMdbType(EMdbType type) {
  return type != EMdbType::kText && type != EMdbType::kMemo && type != EMdbType::kOle;
}

// Its bytes in the fixed area (Yes/No takes none: its bit is in the null
// mask), 0 for the others.
unsigned MdbFixedBytes(EMdbType type);

// Its code in a column's entry of the table definition.
uint8_t JetColumnType(EMdbType type);

struct SMdbColumnDef {
  std::string name;  // UTF-8
  EMdbType type = EMdbType::kLong;
  unsigned textLength = 255;  // Text only: the most characters a value holds
  unsigned precision = 18;    // Numeric only
  unsigned scale = 0;         // Numeric only

  static SMdbColumnDef Text(std::string name, unsigned length = 255) {
    SMdbColumnDef c{std::move(name), EMdbType::kText};
    c.textLength = length;
    return c;
  }
  static SMdbColumnDef Numeric(std::string name, unsigned precision, unsigned scale) {
    SMdbColumnDef c{std::move(name), EMdbType::kNumeric};
    c.precision = precision;
    c.scale = scale;
    return c;
  }
  static SMdbColumnDef Of(std::string name, EMdbType type) { return SMdbColumnDef{std::move(name), type}; }
};
