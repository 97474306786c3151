// One field value for the writer. Each factory states the kind of value; the
// writer checks that the kind suits the column and that the value fits it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CMdbValue {
 public:
  enum class EKind { kNull, kBoolean, kInteger, kSingle, kDouble, kCurrency, kDateTime, kText, kBinary, kNumeric };

  CMdbValue() = default;  // NULL

  static CMdbValue Null() { return CMdbValue(); }
  static CMdbValue Boolean(bool b);
  // Byte, Integer and Long columns; the range is checked against the column.
  static CMdbValue Integer(int64_t n);
  static CMdbValue Single(float f);
  static CMdbValue Double(double d);
  // Ten-thousandths of a currency unit: 12.5 is Currency(125000).
  static CMdbValue Currency(int64_t tenThousandths);
  // Days since 1899-12-30 as Access stores them (before that day: the day
  // count negative, the time of day still added as a positive fraction).
  static CMdbValue DateTime(double oleDate);
  // A civil date and time of the proleptic Gregorian calendar. Out-of-range
  // parts make a value the writer refuses.
  static CMdbValue Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  static CMdbValue Text(std::string utf8);  // Text and Memo columns
  static CMdbValue Binary(std::vector<uint8_t> bytes);  // OLE columns
  // A decimal such as "-1234.5678"; its digits are checked against the column.
  static CMdbValue Numeric(std::string decimal);

  EKind kind() const { return m_kind; }
  bool isNull() const { return m_kind == EKind::kNull; }
  bool boolean() const { return m_integer != 0; }
  int64_t integer() const { return m_integer; }
  float single() const { return static_cast<float>(m_real); }
  double real() const { return m_real; }
  const std::string& text() const { return m_text; }
  const std::vector<uint8_t>& bytes() const { return m_bytes; }
  bool valid() const { return m_valid; }

 private:
  EKind m_kind = EKind::kNull;
  bool m_valid = true;
  int64_t m_integer = 0;
  double m_real = 0;
  std::string m_text;
  std::vector<uint8_t> m_bytes;
};

const char* MdbValueKindName(CMdbValue::EKind kind);

// The Access date value of a civil date and time; false when a part is out of
// its range or the date is outside 100-01-01 .. 9999-12-31.
bool CivilToOleDate(int year, int month, int day, int hour, int minute, int second, double& oleDate);
