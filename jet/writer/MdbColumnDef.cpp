/*
 * Maps each EMdbType to a name for messages, a width in the row's fixed area and a Jet type code,
 * through three switches that list the enumerators one by one and so have to grow together when a
 * type is added.
 */
#include "MdbColumnDef.h"

#include "JetFormat.h"

const char* MdbTypeName(EMdbType type) {
  switch (type) {
    case EMdbType::kBoolean: return "Yes/No";
    case EMdbType::kByte: return "Byte";
    case EMdbType::kInteger: return "Integer";
    case EMdbType::kLong: return "Long";
    case EMdbType::kCurrency: return "Currency";
    case EMdbType::kSingle: return "Single";
    case EMdbType::kDouble: return "Double";
    case EMdbType::kDateTime: return "Date/Time";
    case EMdbType::kText: return "Text";
    case EMdbType::kOle: return "OLE object";
    case EMdbType::kMemo: return "Memo";
    case EMdbType::kNumeric: return "Numeric";
  }
  return "?";
}

unsigned MdbFixedBytes(EMdbType type) {
  switch (type) {
    case EMdbType::kBoolean: return 0;
    case EMdbType::kByte: return 1;
    case EMdbType::kInteger: return 2;
    case EMdbType::kLong: case EMdbType::kSingle: return 4;
    case EMdbType::kCurrency: case EMdbType::kDouble: case EMdbType::kDateTime: return 8;
    // AppendFixed writes this many zeros for NULL, so it has to equal the 17 bytes AppendNumeric
    // writes, a sign byte and four 32-bit words, or later fixed columns would shift.
    case EMdbType::kNumeric: return kJetNumericSize;
    case EMdbType::kText: case EMdbType::kOle: case EMdbType::kMemo: return 0;
  }
  // Reached only by a value that is no enumerator, since each case above returns.
  return 0;
}

uint8_t JetColumnType(EMdbType type) {
  switch (type) {
    case EMdbType::kBoolean: return kJetBoolean;
    case EMdbType::kByte: return kJetByte;
    case EMdbType::kInteger: return kJetInteger;
    case EMdbType::kLong: return kJetLong;
    case EMdbType::kCurrency: return kJetCurrency;
    case EMdbType::kSingle: return kJetSingle;
    case EMdbType::kDouble: return kJetDouble;
    case EMdbType::kDateTime: return kJetDateTime;
    case EMdbType::kText: return kJetText;
    case EMdbType::kOle: return kJetOle;
    case EMdbType::kMemo: return kJetMemo;
    case EMdbType::kNumeric: return kJetNumeric;
  }
  return 0;
}
