// One field value for the writer. Each factory states the kind of value; the
// writer checks that the kind suits the column and that the value fits it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MdbValue {
 public:
  enum class Kind { Null, Boolean, Integer, Single, Double, Currency, DateTime, Text, Binary, Numeric };

  MdbValue() = default;  // NULL

  static MdbValue Null() { return MdbValue(); }
  static MdbValue Boolean(bool b);
  // Byte, Integer and Long columns; the range is checked against the column.
  static MdbValue Integer(int64_t n);
  static MdbValue Single(float f);
  static MdbValue Double(double d);
  // Ten-thousandths of a currency unit: 12.5 is Currency(125000).
  static MdbValue Currency(int64_t tenThousandths);
  // Days since 1899-12-30 as Access stores them (before that day: the day
  // count negative, the time of day still added as a positive fraction).
  static MdbValue DateTime(double oleDate);
  // A civil date and time of the proleptic Gregorian calendar. Out-of-range
  // parts make a value the writer refuses.
  static MdbValue Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  static MdbValue Text(std::string utf8);  // Text and Memo columns
  static MdbValue Binary(std::vector<uint8_t> bytes);  // OLE columns
  // A decimal such as "-1234.5678"; its digits are checked against the column.
  static MdbValue Numeric(std::string decimal);

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool boolean() const { return integer_ != 0; }
  int64_t integer() const { return integer_; }
  float single() const { return static_cast<float>(real_); }
  double real() const { return real_; }
  const std::string& text() const { return text_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  bool valid() const { return valid_; }

 private:
  Kind kind_ = Kind::Null;
  bool valid_ = true;
  int64_t integer_ = 0;
  double real_ = 0;
  std::string text_;
  std::vector<uint8_t> bytes_;
};

const char* MdbValueKindName(MdbValue::Kind kind);

// The Access date value of a civil date and time; false when a part is out of
// its range or the date is outside 100-01-01 .. 9999-12-31.
bool CivilToOleDate(int year, int month, int day, int hour, int minute, int second, double& oleDate);
