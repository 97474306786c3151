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

// One refused table with a single row. The message is matched as a substring of the error, so the
// wording around it may change without breaking the case.
struct Refusal {
  const char* why;
  std::vector<MdbColumnDef> columns;
  std::vector<MdbValue> row;
  const char* message;  // a part of the error
};

TEST(MdbWriter, RefusesWhatAReaderWouldMisread) {
  // Range cases sit one step outside the limit: 256 for a byte, -32769 for 16 bits, 1LL << 31 for
  // 32 bits, and day 2958466, the day after 9999-12-31. The row beyond a page needs nine times 255
  // two-byte characters, 4590 bytes against a page of 4096. Where the column definition itself is
  // at fault, the row is harmless, so that the refusal cannot come from the value.
  const Refusal cases[] = {
      {"Yes/No keeps its value in the null mask", {MdbColumnDef::Of("B", MdbType::Boolean)}, {MdbValue::Null()},
       "cannot hold NULL"},
      {"longer than the Text column", {MdbColumnDef::Text("T", 3)}, {MdbValue::Text("abcd")}, "longer than"},
      {"invalid UTF-8", {MdbColumnDef::Text("T")}, {MdbValue::Text("a\xFF")}, "not valid UTF-8"},
      {"U+0000", {MdbColumnDef::Text("T")}, {MdbValue::Text(std::string("a\0", 2))}, "U+0000"},
      {"beyond the BMP", {MdbColumnDef::Of("M", MdbType::Memo)}, {MdbValue::Text("\xF0\x9F\x98\x80")}, "U+FFFF"},
      {"U+FEFF first and U+4E00", {MdbColumnDef::Text("T")}, {MdbValue::Text("\xEF\xBB\xBF一")}, "U+FEFF"},
      {"byte range", {MdbColumnDef::Of("N", MdbType::Byte)}, {MdbValue::Integer(256)}, "out of range"},
      {"integer range", {MdbColumnDef::Of("N", MdbType::Integer)}, {MdbValue::Integer(-32769)}, "out of range"},
      {"long range", {MdbColumnDef::Of("N", MdbType::Long)}, {MdbValue::Integer(1LL << 31)}, "out of range"},
      {"wrong kind", {MdbColumnDef::Of("N", MdbType::Long)}, {MdbValue::Text("1")}, "does not suit"},
      {"NaN", {MdbColumnDef::Of("D", MdbType::Double)}, {MdbValue::Double(std::nan(""))}, "NaN"},
      {"time before 1899-12-30", {MdbColumnDef::Of("D", MdbType::DateTime)}, {MdbValue::Date(1850, 1, 1, 12, 0, 0)},
       "read differently"},
      {"year 10000", {MdbColumnDef::Of("D", MdbType::DateTime)}, {MdbValue::DateTime(2958466.0)}, "9999-12-31"},
      {"February 30", {MdbColumnDef::Of("D", MdbType::DateTime)}, {MdbValue::Date(2023, 2, 29)}, "not a valid date"},
      {"more decimals than the scale", {MdbColumnDef::Numeric("N", 10, 2)}, {MdbValue::Numeric("1.234")}, "scale"},
      {"more digits than the precision", {MdbColumnDef::Numeric("N", 4, 2)}, {MdbValue::Numeric("123.4")}, "precision"},
      {"not a number", {MdbColumnDef::Numeric("N", 4, 2)}, {MdbValue::Numeric("1e5")}, "not a decimal"},
      {"row width", {MdbColumnDef::Text("A"), MdbColumnDef::Text("B")}, {MdbValue::Text("x")}, "1 values for 2 columns"},
      {"row beyond a page",
       {MdbColumnDef::Text("A"), MdbColumnDef::Text("B"), MdbColumnDef::Text("C"), MdbColumnDef::Text("D"), MdbColumnDef::Text("E"),
        MdbColumnDef::Text("F"), MdbColumnDef::Text("G"), MdbColumnDef::Text("H"), MdbColumnDef::Text("I")},
       std::vector<MdbValue>(9, MdbValue::Text(Repeat("中", 255))),
       "a row holds at most"},
      {"names Access refuses", {MdbColumnDef::Text("a]b")}, {MdbValue::Text("x")}, "does not allow"},
      {"duplicate column", {MdbColumnDef::Text("Key"), MdbColumnDef::Text("KEY")}, {MdbValue::Null(), MdbValue::Null()},
       "two columns"},
      {"Text length", {MdbColumnDef::Text("T", 256)}, {MdbValue::Null()}, "1 to 255"},
      {"Numeric precision", {MdbColumnDef::Numeric("N", 29, 0)}, {MdbValue::Null()}, "precision"},
  };
  for (const Refusal& c : cases) {
    MdbWriter w;
    // Nothing is checked here: the test expects the refusal from Build, for a bad column as well
    // as for a bad value.
    w.AddTable("T", c.columns).AddRow(c.row);
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_FALSE(w.Build(file, error)) << c.why;
    // Build returning false is not enough, because a case could be refused for some other reason;
    // the message ties the refusal to the rule under test.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.why << ": " << error;
  }
}

TEST(MdbWriter, RefusesTableNamesTheCatalogCannotTell) {
  // The first name differs from the existing table's in letter case alone; the other two begin
  // with MSys, one of them being the name of a Jet system table.
  for (const char* second : {"keywords", "MSysObjects", "MSysAnything"}) {
    MdbWriter w;
    w.AddTable("KeyWords", {MdbColumnDef::Text("K")});
    w.AddTable(second, {MdbColumnDef::Text("K")});
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_FALSE(w.Build(file, error)) << second;
  }
}

TEST(MdbWriter, MovesLongValuesOutOfARowThatWouldOverflow) {
  // Ten inline-sized memos do not fit one row together; out of line they do.
  std::vector<MdbColumnDef> columns;
  std::vector<MdbValue> row;
  // Twenty memos of 250 characters make 5000 bytes even at one byte a character, more than a
  // 4096-byte page, so the row fits only if some values are stored elsewhere. Each memo repeats
  // its own letter, from a to t.
  for (int i = 0; i < 20; ++i) {
    columns.push_back(MdbColumnDef::Of("M" + std::to_string(i), MdbType::Memo));
    row.push_back(MdbValue::Text(std::string(250, static_cast<char>('a' + i))));
  }
  MdbWriter w;
  w.AddTable("Wide", columns).AddRow(row);
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_TRUE(w.Build(file, error)) << error;
}

}  // namespace
