// The writer's own rules: what it refuses.
#include <gtest/gtest.h>

#include <cmath>

#include "MdbWriter.h"
#include "Utf8.h"

namespace {

// Joins n copies of s; n counts down in the loop condition, so 0 gives an empty string.
std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  while (n--) out += s;
  return out;
}

TEST(Utf8, RefusesWhatIsNotStrictUtf8) {
  std::u16string text;
  // In order: a byte that never occurs in UTF-8, an overlong two-byte form, an overlong three-byte
  // form, the surrogate U+D800, a value just above U+10FFFF, and a three-byte character cut after
  // two bytes.
  for (const char* bad : {"\xFF", "\xC0\xAF", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "abc\xE4\xB8"})
    EXPECT_FALSE(Utf8ToUtf16(bad, text)) << bad;
}

struct Refusal {
  const char* why;
  std::vector<SMdbColumnDef> columns;
  std::vector<CMdbValue> row;
  const char* message;  // a part of the error
};

TEST(CMdbWriter, RefusesWhatAReaderWouldMisread) {
  const Refusal cases[] = {
      {"Yes/No keeps its value in the null mask", {SMdbColumnDef::Of("B", EMdbType::kBoolean)}, {CMdbValue::Null()},
       "cannot hold NULL"},
      {"longer than the Text column", {SMdbColumnDef::Text("T", 3)}, {CMdbValue::Text("abcd")}, "longer than"},
      {"invalid UTF-8", {SMdbColumnDef::Text("T")}, {CMdbValue::Text("a\xFF")}, "not valid UTF-8"},
      {"U+0000", {SMdbColumnDef::Text("T")}, {CMdbValue::Text(std::string("a\0", 2))}, "U+0000"},
      {"beyond the BMP", {SMdbColumnDef::Of("M", EMdbType::kMemo)}, {CMdbValue::Text("\xF0\x9F\x98\x80")}, "U+FFFF"},
      {"U+FEFF first and U+4E00", {SMdbColumnDef::Text("T")}, {CMdbValue::Text("\xEF\xBB\xBF一")}, "U+FEFF"},
      {"byte range", {SMdbColumnDef::Of("N", EMdbType::kByte)}, {CMdbValue::Integer(256)}, "out of range"},
      {"integer range", {SMdbColumnDef::Of("N", EMdbType::kInteger)}, {CMdbValue::Integer(-32769)}, "out of range"},
      {"long range", {SMdbColumnDef::Of("N", EMdbType::kLong)}, {CMdbValue::Integer(1LL << 31)}, "out of range"},
      {"wrong kind", {SMdbColumnDef::Of("N", EMdbType::kLong)}, {CMdbValue::Text("1")}, "does not suit"},
      {"NaN", {SMdbColumnDef::Of("D", EMdbType::kDouble)}, {CMdbValue::Double(std::nan(""))}, "NaN"},
      {"time before 1899-12-30", {SMdbColumnDef::Of("D", EMdbType::kDateTime)}, {CMdbValue::Date(1850, 1, 1, 12, 0, 0)},
       "read differently"},
      {"year 10000", {SMdbColumnDef::Of("D", EMdbType::kDateTime)}, {CMdbValue::DateTime(2958466.0)}, "9999-12-31"},
      {"February 30", {SMdbColumnDef::Of("D", EMdbType::kDateTime)}, {CMdbValue::Date(2023, 2, 29)}, "not a valid date"},
      {"more decimals than the scale", {SMdbColumnDef::Numeric("N", 10, 2)}, {CMdbValue::Numeric("1.234")}, "scale"},
      {"more digits than the precision", {SMdbColumnDef::Numeric("N", 4, 2)}, {CMdbValue::Numeric("123.4")}, "precision"},
      {"not a number", {SMdbColumnDef::Numeric("N", 4, 2)}, {CMdbValue::Numeric("1e5")}, "not a decimal"},
      {"row width", {SMdbColumnDef::Text("A"), SMdbColumnDef::Text("B")}, {CMdbValue::Text("x")}, "1 values for 2 columns"},
      {"row beyond a page",
       {SMdbColumnDef::Text("A"), SMdbColumnDef::Text("B"), SMdbColumnDef::Text("C"), SMdbColumnDef::Text("D"), SMdbColumnDef::Text("E"),
        SMdbColumnDef::Text("F"), SMdbColumnDef::Text("G"), SMdbColumnDef::Text("H"), SMdbColumnDef::Text("I")},
       std::vector<CMdbValue>(9, CMdbValue::Text(Repeat("中", 255))),
       "a row holds at most"},
      {"names Access refuses", {SMdbColumnDef::Text("a]b")}, {CMdbValue::Text("x")}, "does not allow"},
      {"duplicate column", {SMdbColumnDef::Text("Key"), SMdbColumnDef::Text("KEY")}, {CMdbValue::Null(), CMdbValue::Null()},
       "two columns"},
      {"Text length", {SMdbColumnDef::Text("T", 256)}, {CMdbValue::Null()}, "1 to 255"},
      {"Numeric precision", {SMdbColumnDef::Numeric("N", 29, 0)}, {CMdbValue::Null()}, "precision"},
  };
  for (const Refusal& c : cases) {
    CMdbWriter w;
    w.AddTable("T", c.columns).AddRow(c.row);
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_FALSE(w.Build(file, error)) << c.why;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.why << ": " << error;
  }
}

TEST(CMdbWriter, RefusesTableNamesTheCatalogCannotTell) {
  for (const char* second : {"keywords", "MSysObjects", "MSysAnything"}) {
    CMdbWriter w;
    w.AddTable("KeyWords", {SMdbColumnDef::Text("K")});
    w.AddTable(second, {SMdbColumnDef::Text("K")});
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_FALSE(w.Build(file, error)) << second;
  }
}

TEST(CMdbWriter, MovesLongValuesOutOfARowThatWouldOverflow) {
  // Ten inline-sized memos do not fit one row together; out of line they do.
  std::vector<SMdbColumnDef> columns;
  std::vector<CMdbValue> row;
  for (int i = 0; i < 20; ++i) {
    columns.push_back(SMdbColumnDef::Of("M" + std::to_string(i), EMdbType::kMemo));
    row.push_back(CMdbValue::Text(std::string(250, static_cast<char>('a' + i))));
  }
  CMdbWriter w;
  w.AddTable("Wide", columns).AddRow(row);
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_TRUE(w.Build(file, error)) << error;
}

}  // namespace
