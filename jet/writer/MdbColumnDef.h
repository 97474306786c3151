// A column of a table the writer lays out: its name, its Access type and the
// few attributes some types carry.
#pragma once

#include <string>

enum class MdbType {
  Boolean,   // Yes/No: held in the null mask, so never NULL
  Byte,      // 8-bit unsigned
  Integer,   // 16-bit signed
  Long,      // 32-bit signed
  Currency,  // 64-bit signed ten-thousandths
  Single,    // IEEE float
  Double,    // IEEE double
  DateTime,  // double: days since 1899-12-30
  Text,      // up to 255 UTF-16 code units
  Ole,       // long binary
  Memo,      // long text
  Numeric,   // scaled decimal, precision 1..28
};

const char* MdbTypeName(MdbType type);

struct MdbColumnDef {
  std::string name;  // UTF-8
  MdbType type = MdbType::Long;
  unsigned textLength = 255;  // Text only: the most characters a value holds
  unsigned precision = 18;    // Numeric only
  unsigned scale = 0;         // Numeric only

  static MdbColumnDef Text(std::string name, unsigned length = 255) {
    MdbColumnDef c{std::move(name), MdbType::Text};
    c.textLength = length;
    return c;
  }
  static MdbColumnDef Numeric(std::string name, unsigned precision, unsigned scale) {
    MdbColumnDef c{std::move(name), MdbType::Numeric};
    c.precision = precision;
    c.scale = scale;
    return c;
  }
  static MdbColumnDef Of(std::string name, MdbType type) { return MdbColumnDef{std::move(name), type}; }
};
