/*
 * Makes field values that carry their kind, and converts civil dates to Access date numbers. The
 * kinds share a few storage members, so a reader must look at the kind before choosing an
 * accessor. An impossible date does not fail here: it yields a value marked invalid, which is left
 * for later code to refuse.
 */
#include "MdbValue.h"

const char* MdbValueKindName(CMdbValue::EKind kind) {
  switch (kind) {
    case CMdbValue::EKind::kNull: return "NULL";
    case CMdbValue::EKind::kBoolean: return "boolean";
    case CMdbValue::EKind::kInteger: return "integer";
    case CMdbValue::EKind::kSingle: return "single";
    case CMdbValue::EKind::kDouble: return "double";
    case CMdbValue::EKind::kCurrency: return "currency";
    case CMdbValue::EKind::kDateTime: return "date";
    case CMdbValue::EKind::kText: return "text";
    case CMdbValue::EKind::kBinary: return "binary";
    case CMdbValue::EKind::kNumeric: return "numeric";
  }
  return "?";
}

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at its end.
  y -= m <= 2;
  // Eras are 400 years of 146097 days. The adjustment makes the division round down for negative
  // years as well.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year from 1 March, which is 0. For 30 December the month term is (153 * 9 + 2) / 5
  // = 275, and 29 more give 304.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 0000-03-01 to 1970-01-01.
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
  // Before the base day the fraction is subtracted so that its digits still read as the time:
  // 1899-12-29 06:00 is -1.25, not -0.75. After it, 1900-01-01 12:00 is 2.5.
  oleDate = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
  return true;
}

CMdbValue CMdbValue::Boolean(bool b) {
  CMdbValue v;
  v.m_kind = EKind::kBoolean;
  v.m_integer = b ? 1 : 0;
  return v;
}

CMdbValue CMdbValue::Integer(int64_t n) {
  CMdbValue v;
  v.m_kind = EKind::kInteger;
  v.m_integer = n;
  return v;
}

CMdbValue CMdbValue::Single(float f) {
  CMdbValue v;
  v.m_kind = EKind::kSingle;
  // A float widens to double without loss, so single() can narrow it back to the same number.
  v.m_real = f;
  return v;
}

CMdbValue CMdbValue::Double(double d) {
  CMdbValue v;
  v.m_kind = EKind::kDouble;
  v.m_real = d;
  return v;
}

CMdbValue CMdbValue::Currency(int64_t tenThousandths) {
  CMdbValue v;
  v.m_kind = EKind::kCurrency;
  v.m_integer = tenThousandths;
  return v;
}

CMdbValue CMdbValue::DateTime(double oleDate) {
  CMdbValue v;
  v.m_kind = EKind::kDateTime;
  v.m_real = oleDate;
  return v;
}

CMdbValue CMdbValue::Date(int year, int month, int day, int hour, int minute, int second) {
  CMdbValue v;
  v.m_kind = EKind::kDateTime;
  // When a part is out of range, m_real keeps its 0 and only m_valid tells the value from a real
  // date.
  v.m_valid = CivilToOleDate(year, month, day, hour, minute, second, v.m_real);
  return v;
}

CMdbValue CMdbValue::Text(std::string utf8) {
  CMdbValue v;
  v.m_kind = EKind::kText;
  v.m_text = std::move(utf8);
  return v;
}

CMdbValue CMdbValue::Binary(std::vector<uint8_t> bytes) {
  CMdbValue v;
  v.m_kind = EKind::kBinary;
  v.m_bytes = std::move(bytes);
  return v;
}

CMdbValue CMdbValue::Numeric(std::string decimal) {
  CMdbValue v;
  v.m_kind = EKind::kNumeric;
  // Kept as text, so no digit is lost to binary rounding.
  v.m_text = std::move(decimal);
  return v;
}
