/*
 * Makes the values a table row holds, and does the date arithmetic behind them. Each factory sets
 * the kind and the field that kind uses, leaving the rest at their defaults; kinds share fields,
 * so integer_ serves Boolean, Integer and Currency, and text_ serves Text and Numeric. No factory
 * refuses a value: Date records a bad date in valid_, and the check comes when the row is written.
 */
#include "MdbValue.h"

#include "MdbColumnDef.h"

const char* MdbTypeName(MdbType type) {
  switch (type) {
    case MdbType::Boolean: return "Yes/No";
    case MdbType::Byte: return "Byte";
    case MdbType::Integer: return "Integer";
    case MdbType::Long: return "Long";
    case MdbType::Currency: return "Currency";
    case MdbType::Single: return "Single";
    case MdbType::Double: return "Double";
    case MdbType::DateTime: return "Date/Time";
    case MdbType::Text: return "Text";
    case MdbType::Ole: return "OLE object";
    case MdbType::Memo: return "Memo";
    case MdbType::Numeric: return "Numeric";
  }
  return "?";
}

const char* MdbValueKindName(MdbValue::Kind kind) {
  switch (kind) {
    case MdbValue::Kind::Null: return "NULL";
    case MdbValue::Kind::Boolean: return "boolean";
    case MdbValue::Kind::Integer: return "integer";
    case MdbValue::Kind::Single: return "single";
    case MdbValue::Kind::Double: return "double";
    case MdbValue::Kind::Currency: return "currency";
    case MdbValue::Kind::DateTime: return "date";
    case MdbValue::Kind::Text: return "text";
    case MdbValue::Kind::Binary: return "binary";
    case MdbValue::Kind::Numeric: return "numeric";
  }
  return "?";
}

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years start in March here, so the leap day comes last and January and February belong to the
  // year before.
  y -= m <= 2;
  // Rounds down for negative years too: -1 gives era -1, with yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: 1 April is (153 * 1 + 2) / 5 + 0 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 moves day 0 to 1970-01-01: that date gives era 4 and doe 135080, and 584388 + 135080 -
  // 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

bool CivilToOleDate(int year, int month, int day, int hour, int minute, int second, double& oleDate) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  int monthDays = kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
  if (day > monthDays || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return false;
  int64_t days = DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30);
  double fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  // Before day 0 the time is taken off, since its fraction counts forward whatever the sign:
  // 1899-12-29 06:00 is -1 - 0.25 = -1.25.
  oleDate = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
  return true;
}

MdbValue MdbValue::Boolean(bool b) {
  MdbValue v;
  v.kind_ = Kind::Boolean;
  v.integer_ = b ? 1 : 0;
  return v;
}

MdbValue MdbValue::Integer(int64_t n) {
  MdbValue v;
  v.kind_ = Kind::Integer;
  v.integer_ = n;
  return v;
}

MdbValue MdbValue::Single(float f) {
  MdbValue v;
  v.kind_ = Kind::Single;
  v.real_ = f;
  return v;
}

MdbValue MdbValue::Double(double d) {
  MdbValue v;
  v.kind_ = Kind::Double;
  v.real_ = d;
  return v;
}

MdbValue MdbValue::Currency(int64_t tenThousandths) {
  MdbValue v;
  v.kind_ = Kind::Currency;
  v.integer_ = tenThousandths;
  return v;
}

MdbValue MdbValue::DateTime(double oleDate) {
  MdbValue v;
  v.kind_ = Kind::DateTime;
  v.real_ = oleDate;
  return v;
}

MdbValue MdbValue::Date(int year, int month, int day, int hour, int minute, int second) {
  MdbValue v;
  v.kind_ = Kind::DateTime;
  // A refused date leaves real_ at 0, which is itself a good date, so valid_ is what tells them
  // apart.
  v.valid_ = CivilToOleDate(year, month, day, hour, minute, second, v.real_);
  return v;
}

MdbValue MdbValue::Text(std::string utf8) {
  MdbValue v;
  v.kind_ = Kind::Text;
  v.text_ = std::move(utf8);
  return v;
}

MdbValue MdbValue::Binary(std::vector<uint8_t> bytes) {
  MdbValue v;
  v.kind_ = Kind::Binary;
  v.bytes_ = std::move(bytes);
  return v;
}

MdbValue MdbValue::Numeric(std::string decimal) {
  MdbValue v;
  v.kind_ = Kind::Numeric;
  v.text_ = std::move(decimal);
  return v;
}
