/*
 * Makes the Jet database files the tests read. MakeMdbFixture turns a fixture value into a filled
 * MdbWriter; WriteMdbFixture saves that under the fixture's name, while WriteLockedMdbFixture
 * builds the KeyWords file in memory and sets a password in its header before writing it. The
 * contents are fixed or computed from a row index, so tests can work out what they should read
 * back. Failures to build or write are thrown as std::runtime_error. TempDirectory supplies a
 * directory that is removed with its object.
 */
#include "MdbFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "JetHeader.h"

namespace {

MdbValue TextOrNull(const std::optional<std::string>& s) { return s ? MdbValue::Text(*s) : MdbValue::Null(); }

// Repeatable bytes for blobs. The product alone would repeat every 256 bytes; mixing in i >> 7
// makes later stretches differ, so a misplaced chunk shows. With seed 7, byte 0 is 7 and byte 256
// is 7 ^ 2 = 5.
std::vector<uint8_t> Pattern(size_t n, unsigned seed) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 131 + seed) ^ (i >> 7));
  return b;
}

std::string Repeat(const std::string& s, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += s;
  return out;
}

}  // namespace

// Kept by hand: a new fixture needs an entry here, a name in MdbFixtureName and a case in
// MakeMdbFixture.
const std::vector<MdbFixture>& AllMdbFixtures() {
  static const std::vector<MdbFixture> all = {
      MdbFixture::KeyWords,     MdbFixture::LongKeyWord,  MdbFixture::EmptyKeyWords, MdbFixture::NoKeyWordsTable,
      MdbFixture::NoKeyWordColumn, MdbFixture::ChineseKeyWords, MdbFixture::LargeMemo, MdbFixture::ExtremeDates,
      MdbFixture::ManyKeyWords, MdbFixture::AllTypes,     MdbFixture::TwoTables};
  return all;
}

// The name also becomes the file name in WriteMdbFixture, so two fixtures sharing one would write
// to the same path.
const char* MdbFixtureName(MdbFixture fixture) {
  switch (fixture) {
    case MdbFixture::KeyWords: return "KeyWords";
    case MdbFixture::LongKeyWord: return "LongKeyWord";
    case MdbFixture::EmptyKeyWords: return "EmptyKeyWords";
    case MdbFixture::NoKeyWordsTable: return "NoKeyWordsTable";
    case MdbFixture::NoKeyWordColumn: return "NoKeyWordColumn";
    case MdbFixture::ChineseKeyWords: return "ChineseKeyWords";
    case MdbFixture::LargeMemo: return "LargeMemo";
    case MdbFixture::ExtremeDates: return "ExtremeDates";
    case MdbFixture::ManyKeyWords: return "ManyKeyWords";
    case MdbFixture::AllTypes: return "AllTypes";
    case MdbFixture::TwoTables: return "TwoTables";
  }
  return "?";
}

// Text with blanks and a tab around it, plain text, a NULL and blanks alone. The KeyWords fixture
// is filled from these rows, so tests can compare against the same list.
const std::vector<std::optional<std::string>>& FixtureKeyWords() {
  static const std::vector<std::optional<std::string>> rows = {"  foo\t", "bar", std::nullopt, "   "};
  return rows;
}

// Zero padding makes text order equal number order up to 999999: 42 gives "keyword 000042". Even a
// 20-digit index fits the buffer.
std::string ManyKeyWordsKeyword(size_t i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "keyword %06zu", i);
  return buf;
}

MdbWriter MakeMdbFixture(MdbFixture fixture) {
  MdbWriter w;
  // A constant, not the clock, so the date does not vary between runs.
  w.SetCreationDate(45000.5);
  switch (fixture) {
    case MdbFixture::KeyWords: {
      MdbTable& t = w.AddTable("KeyWords", {MdbColumnDef::Text("KeyWord")});
      for (const auto& k : FixtureKeyWords()) t.AddRow({TextOrNull(k)});
      break;
    }
    case MdbFixture::LongKeyWord: {
      // Here the KeyWord column holds numbers instead of text, including a NULL, a negative and
      // the largest 32-bit value.
      MdbTable& t = w.AddTable("KeyWords", {MdbColumnDef::Of("KeyWord", MdbType::Long)});
      t.AddRow({MdbValue::Integer(1)});
      t.AddRow({MdbValue::Null()});
      t.AddRow({MdbValue::Integer(-7)});
      t.AddRow({MdbValue::Integer(2147483647)});
      break;
    }
    case MdbFixture::EmptyKeyWords:
      w.AddTable("KeyWords", {MdbColumnDef::Text("KeyWord")});
      break;
    case MdbFixture::NoKeyWordsTable:
      // Differs from a usable list in the table's name alone; the next case differs in the
      // column's name alone.
      w.AddTable("Other", {MdbColumnDef::Text("KeyWord")}).AddRow({MdbValue::Text("foo")});
      break;
    case MdbFixture::NoKeyWordColumn:
      w.AddTable("KeyWords", {MdbColumnDef::Text("Word")}).AddRow({MdbValue::Text("foo")});
      break;
    case MdbFixture::ChineseKeyWords: {
      MdbTable& t = w.AddTable("KeyWords", {MdbColumnDef::Text("KeyWord")});
      // 一 is U+4E00 and Ā is U+0100, so each has a zero low byte in UTF-16, which a reader must
      // not take for an end. The literal with the byte order mark is split because the 'b' of
      // "bom" would otherwise be read as another hex digit of \xBF.
      for (const char* k : {"赌博", "一", "一二三", "abc一", "统一 ASCII 一", "色情网站", "mixed 中文 text", "Āb",
                            "plain ascii", "中", "", "\xEF\xBB\xBF" "bom first", "ab"})
        t.AddRow({MdbValue::Text(k)});
      // 255 characters is the limit of a Jet text column. Repeat counts copies, not bytes: this
      // value is 765 bytes in UTF-8, the next one 255.
      t.AddRow({MdbValue::Text(Repeat("中", 255))});
      t.AddRow({MdbValue::Text(Repeat("x", 255))});
      break;
    }
    case MdbFixture::LargeMemo: {
      MdbTable& t = w.AddTable("Notes", {MdbColumnDef::Of("Id", MdbType::Long), MdbColumnDef::Of("Body", MdbType::Memo)});
      t.AddRow({MdbValue::Integer(1), MdbValue::Text("short memo, inline")});
      // The long memos grow from 3200 characters here to 18503 and then 24000, so they pass the
      // 1024-character limit for compression. NULL and empty memos follow as separate rows.
      t.AddRow({MdbValue::Integer(2), MdbValue::Text(Repeat("three kilobytes ", 200))});
      t.AddRow({MdbValue::Integer(3), MdbValue::Text(Repeat("over sixteen kilobytes of memo text; ", 500) + "end")});
      t.AddRow({MdbValue::Integer(4), MdbValue::Text(Repeat("中文备忘录一", 4000))});
      t.AddRow({MdbValue::Integer(5), MdbValue::Null()});
      t.AddRow({MdbValue::Integer(6), MdbValue::Text("")});
      // compressed (at most 1024 characters) and alone on a long-value page
      t.AddRow({MdbValue::Integer(7), MdbValue::Text(Repeat("one page ", 110))});
      break;
    }
    case MdbFixture::ExtremeDates: {
      MdbTable& t = w.AddTable("Events", {MdbColumnDef::Of("Id", MdbType::Long), MdbColumnDef::Of("When", MdbType::DateTime)});
      int id = 0;
      // Jet counts days from 1899-12-30, so the rows surround that zero: the day before is -1, and
      // 6:00 on the day itself is 0.25. The years 100 and 9999 are the ends of the range. Ids run
      // from 1 in this order.
      for (MdbValue v : {MdbValue::Date(1850, 6, 15), MdbValue::Date(100, 1, 1), MdbValue::Date(1899, 12, 29),
                         MdbValue::Date(1899, 12, 30), MdbValue::Date(1899, 12, 30, 6, 0, 0),
                         MdbValue::Date(2024, 2, 29, 12, 34, 56), MdbValue::Date(9999, 1, 1),
                         MdbValue::Date(9999, 12, 31, 23, 59, 59), MdbValue::Null()})
        t.AddRow({MdbValue::Integer(++id), v});
      break;
    }
    case MdbFixture::ManyKeyWords: {
      MdbTable& t = w.AddTable("KeyWords", {MdbColumnDef::Text("KeyWord")});
      t.Reserve(kManyKeyWordsRows);
      for (size_t i = 0; i < kManyKeyWordsRows; ++i) t.AddRow({MdbValue::Text(ManyKeyWordsKeyword(i))});
      break;
    }
    case MdbFixture::AllTypes: {
      // Each row must give its 13 values in column order. With two Boolean columns, rows that set
      // one and clear the other show whether a reader mixes them up.
      MdbTable& t = w.AddTable(
          "AllTypes",
          {MdbColumnDef::Of("Id", MdbType::Long), MdbColumnDef::Text("Name", 50), MdbColumnDef::Of("Flag", MdbType::Boolean),
           MdbColumnDef::Of("Small", MdbType::Byte), MdbColumnDef::Of("Medium", MdbType::Integer),
           MdbColumnDef::Of("Money", MdbType::Currency), MdbColumnDef::Of("Ratio", MdbType::Single),
           MdbColumnDef::Of("Precise", MdbType::Double), MdbColumnDef::Of("Stamp", MdbType::DateTime),
           MdbColumnDef::Of("Blob", MdbType::Ole), MdbColumnDef::Of("Notes", MdbType::Memo),
           MdbColumnDef::Numeric("Amount", 28, 6), MdbColumnDef::Of("Second Flag", MdbType::Boolean)});
      // Small and Medium sit at their limits, 255 and -32768, and Amount uses all 28 digits, 22
      // before the point and 6 after.
      t.AddRow({MdbValue::Integer(1), MdbValue::Text("first"), MdbValue::Boolean(true), MdbValue::Integer(255),
                MdbValue::Integer(-32768), MdbValue::Currency(-922337203685477580LL), MdbValue::Single(3.25f),
                MdbValue::Double(0.1), MdbValue::Date(2001, 9, 9, 1, 46, 40), MdbValue::Binary({0, 1, 2, 0xFF}),
                MdbValue::Text("a memo"), MdbValue::Numeric("-1234567890123456789012.123456"),
                MdbValue::Boolean(false)});
      t.AddRow({MdbValue::Integer(2), MdbValue::Text(""), MdbValue::Boolean(false), MdbValue::Integer(0),
                MdbValue::Integer(32767), MdbValue::Currency(125000), MdbValue::Single(-1.0e-20f),
                MdbValue::Double(-1.7976931348623157e308), MdbValue::Date(1899, 12, 30), MdbValue::Binary(Pattern(3000, 7)),
                MdbValue::Text(Repeat("0123456789", 2000)), MdbValue::Numeric("0.5"), MdbValue::Boolean(true)});
      // All NULL but for the Id, the blob and the Booleans, which get real values since a Jet
      // Boolean cannot be NULL.
      t.AddRow({MdbValue::Integer(3), MdbValue::Null(), MdbValue::Boolean(true), MdbValue::Null(), MdbValue::Null(),
                MdbValue::Null(), MdbValue::Null(), MdbValue::Null(), MdbValue::Null(), MdbValue::Binary(Pattern(20000, 3)),
                MdbValue::Null(), MdbValue::Null(), MdbValue::Boolean(false)});
      t.AddRow({MdbValue::Null(), MdbValue::Text("一"), MdbValue::Boolean(false), MdbValue::Integer(7),
                MdbValue::Integer(-1), MdbValue::Currency(0), MdbValue::Single(0.0f), MdbValue::Double(5e-324),
                MdbValue::Date(9999, 12, 31), MdbValue::Binary({}), MdbValue::Text(""), MdbValue::Numeric("42"),
                MdbValue::Boolean(false)});
      break;
    }
    case MdbFixture::TwoTables: {
      MdbTable& k = w.AddTable("KeyWords", {MdbColumnDef::Text("KeyWord")});
      k.AddRow({MdbValue::Text("alpha")});
      k.AddRow({MdbValue::Text("beta")});
      MdbTable& o = w.AddTable("Owners", {MdbColumnDef::Of("Id", MdbType::Integer), MdbColumnDef::Text("Owner", 20)});
      o.AddRow({MdbValue::Integer(1), MdbValue::Text("管理员")});
      break;
    }
  }
  return w;
}

std::string WriteMdbFixture(MdbFixture fixture, const std::string& directory) {
  std::string path = directory + "/" + MdbFixtureName(fixture) + ".mdb";
  std::string error;
  if (!MakeMdbFixture(fixture).Save(path, error))
    throw std::runtime_error(std::string("fixture ") + MdbFixtureName(fixture) + ": " + error);
  return path;
}

std::string WriteLockedMdbFixture(const std::string& directory, const std::u16string& password) {
  std::vector<uint8_t> file;
  std::string error;
  if (!MakeMdbFixture(MdbFixture::KeyWords).Build(file, error)) throw std::runtime_error("locked fixture: " + error);
  // The first toggle lifts the header's mask so the password is set in the plain header; the
  // second puts the mask back. The two calls must stay paired around SetJetPassword.
  ToggleJetHeaderMask(file.data(), true);
  SetJetPassword(file.data(), password);
  ToggleJetHeaderMask(file.data(), true);
  std::string path = directory + "/locked.mdb";
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // A buffered write may fail only when flushed. The check also catches a failed open, since the
  // stream then stays in its failed state.
  if (!out.flush()) throw std::runtime_error("locked fixture: cannot write " + path);
  return path;
}

TempDirectory::TempDirectory() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the X's in place, so it needs a
  // writable string, which then holds the real path.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/corvane-test-XXXXXX";
  if (!mkdtemp(&pattern[0])) throw std::runtime_error("cannot create a temporary directory");
  path_ = pattern;
}

TempDirectory::~TempDirectory() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}
