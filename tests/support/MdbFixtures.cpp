#include "MdbFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "JetHeader.h"

namespace {

CMdbValue TextOrNull(const std::optional<std::string>& s) { return s ? CMdbValue::Text(*s) : CMdbValue::Null(); }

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

const std::vector<MdbFixture>& AllMdbFixtures() {
  static const std::vector<MdbFixture> all = {
      MdbFixture::KeyWords,     MdbFixture::LongKeyWord,  MdbFixture::EmptyKeyWords, MdbFixture::NoKeyWordsTable,
      MdbFixture::NoKeyWordColumn, MdbFixture::ChineseKeyWords, MdbFixture::LargeMemo, MdbFixture::ExtremeDates,
      MdbFixture::ManyKeyWords, MdbFixture::AllTypes,     MdbFixture::TwoTables,    MdbFixture::WideTable,
      MdbFixture::LongValueEdges};
  return all;
}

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
    case MdbFixture::WideTable: return "WideTable";
    case MdbFixture::LongValueEdges: return "LongValueEdges";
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

CMdbWriter MakeMdbFixture(MdbFixture fixture) {
  CMdbWriter w;
  w.SetCreationDate(45000.5);
  switch (fixture) {
    case MdbFixture::KeyWords: {
      CMdbTable& t = w.AddTable("KeyWords", {SMdbColumnDef::Text("KeyWord")});
      for (const auto& k : FixtureKeyWords()) t.AddRow({TextOrNull(k)});
      break;
    }
    case MdbFixture::LongKeyWord: {
      CMdbTable& t = w.AddTable("KeyWords", {SMdbColumnDef::Of("KeyWord", EMdbType::kLong)});
      t.AddRow({CMdbValue::Integer(1)});
      t.AddRow({CMdbValue::Null()});
      t.AddRow({CMdbValue::Integer(-7)});
      t.AddRow({CMdbValue::Integer(2147483647)});
      break;
    }
    case MdbFixture::EmptyKeyWords:
      w.AddTable("KeyWords", {SMdbColumnDef::Text("KeyWord")});
      break;
    case MdbFixture::NoKeyWordsTable:
      w.AddTable("Other", {SMdbColumnDef::Text("KeyWord")}).AddRow({CMdbValue::Text("foo")});
      break;
    case MdbFixture::NoKeyWordColumn:
      w.AddTable("KeyWords", {SMdbColumnDef::Text("Word")}).AddRow({CMdbValue::Text("foo")});
      break;
    case MdbFixture::ChineseKeyWords: {
      CMdbTable& t = w.AddTable("KeyWords", {SMdbColumnDef::Text("KeyWord")});
      for (const char* k : {"赌博", "一", "一二三", "abc一", "统一 ASCII 一", "色情网站", "mixed 中文 text", "Āb",
                            "plain ascii", "中", "", "\xEF\xBB\xBF" "bom first", "ab"})
        t.AddRow({CMdbValue::Text(k)});
      t.AddRow({CMdbValue::Text(Repeat("中", 255))});
      t.AddRow({CMdbValue::Text(Repeat("x", 255))});
      break;
    }
    case MdbFixture::LargeMemo: {
      CMdbTable& t = w.AddTable("Notes", {SMdbColumnDef::Of("Id", EMdbType::kLong), SMdbColumnDef::Of("Body", EMdbType::kMemo)});
      t.AddRow({CMdbValue::Integer(1), CMdbValue::Text("short memo, inline")});
      t.AddRow({CMdbValue::Integer(2), CMdbValue::Text(Repeat("three kilobytes ", 200))});
      t.AddRow({CMdbValue::Integer(3), CMdbValue::Text(Repeat("over sixteen kilobytes of memo text; ", 500) + "end")});
      t.AddRow({CMdbValue::Integer(4), CMdbValue::Text(Repeat("中文备忘录一", 4000))});
      t.AddRow({CMdbValue::Integer(5), CMdbValue::Null()});
      t.AddRow({CMdbValue::Integer(6), CMdbValue::Text("")});
      // compressed (at most 1024 characters) and alone on a long-value page
      t.AddRow({CMdbValue::Integer(7), CMdbValue::Text(Repeat("one page ", 110))});
      break;
    }
    case MdbFixture::ExtremeDates: {
      CMdbTable& t = w.AddTable("Events", {SMdbColumnDef::Of("Id", EMdbType::kLong), SMdbColumnDef::Of("When", EMdbType::kDateTime)});
      int id = 0;
      for (CMdbValue v : {CMdbValue::Date(1850, 6, 15), CMdbValue::Date(100, 1, 1), CMdbValue::Date(1899, 12, 29),
                         CMdbValue::Date(1899, 12, 30), CMdbValue::Date(1899, 12, 30, 6, 0, 0),
                         CMdbValue::Date(2024, 2, 29, 12, 34, 56), CMdbValue::Date(9999, 1, 1),
                         CMdbValue::Date(9999, 12, 31, 23, 59, 59), CMdbValue::Null()})
        t.AddRow({CMdbValue::Integer(++id), v});
      break;
    }
    case MdbFixture::ManyKeyWords: {
      CMdbTable& t = w.AddTable("KeyWords", {SMdbColumnDef::Text("KeyWord")});
      t.Reserve(kManyKeyWordsRows);
      for (size_t i = 0; i < kManyKeyWordsRows; ++i) t.AddRow({CMdbValue::Text(ManyKeyWordsKeyword(i))});
      break;
    }
    case MdbFixture::AllTypes: {
      CMdbTable& t = w.AddTable(
          "AllTypes",
          {SMdbColumnDef::Of("Id", EMdbType::kLong), SMdbColumnDef::Text("Name", 50), SMdbColumnDef::Of("Flag", EMdbType::kBoolean),
           SMdbColumnDef::Of("Small", EMdbType::kByte), SMdbColumnDef::Of("Medium", EMdbType::kInteger),
           SMdbColumnDef::Of("Money", EMdbType::kCurrency), SMdbColumnDef::Of("Ratio", EMdbType::kSingle),
           SMdbColumnDef::Of("Precise", EMdbType::kDouble), SMdbColumnDef::Of("Stamp", EMdbType::kDateTime),
           SMdbColumnDef::Of("Blob", EMdbType::kOle), SMdbColumnDef::Of("Notes", EMdbType::kMemo),
           SMdbColumnDef::Numeric("Amount", 28, 6), SMdbColumnDef::Of("Second Flag", EMdbType::kBoolean)});
      t.AddRow({CMdbValue::Integer(1), CMdbValue::Text("first"), CMdbValue::Boolean(true), CMdbValue::Integer(255),
                CMdbValue::Integer(-32768), CMdbValue::Currency(-922337203685477580LL), CMdbValue::Single(3.25f),
                CMdbValue::Double(0.1), CMdbValue::Date(2001, 9, 9, 1, 46, 40), CMdbValue::Binary({0, 1, 2, 0xFF}),
                CMdbValue::Text("a memo"), CMdbValue::Numeric("-1234567890123456789012.123456"),
                CMdbValue::Boolean(false)});
      t.AddRow({CMdbValue::Integer(2), CMdbValue::Text(""), CMdbValue::Boolean(false), CMdbValue::Integer(0),
                CMdbValue::Integer(32767), CMdbValue::Currency(125000), CMdbValue::Single(-1.0e-20f),
                CMdbValue::Double(-1.7976931348623157e308), CMdbValue::Date(1899, 12, 30), CMdbValue::Binary(Pattern(3000, 7)),
                CMdbValue::Text(Repeat("0123456789", 2000)), CMdbValue::Numeric("0.5"), CMdbValue::Boolean(true)});
      t.AddRow({CMdbValue::Integer(3), CMdbValue::Null(), CMdbValue::Boolean(true), CMdbValue::Null(), CMdbValue::Null(),
                CMdbValue::Null(), CMdbValue::Null(), CMdbValue::Null(), CMdbValue::Null(), CMdbValue::Binary(Pattern(20000, 3)),
                CMdbValue::Null(), CMdbValue::Null(), CMdbValue::Boolean(false)});
      t.AddRow({CMdbValue::Null(), CMdbValue::Text("一"), CMdbValue::Boolean(false), CMdbValue::Integer(7),
                CMdbValue::Integer(-1), CMdbValue::Currency(0), CMdbValue::Single(0.0f), CMdbValue::Double(5e-324),
                CMdbValue::Date(9999, 12, 31), CMdbValue::Binary({}), CMdbValue::Text(""), CMdbValue::Numeric("42"),
                CMdbValue::Boolean(false)});
      break;
    }
    case MdbFixture::TwoTables: {
      CMdbTable& k = w.AddTable("KeyWords", {SMdbColumnDef::Text("KeyWord")});
      k.AddRow({CMdbValue::Text("alpha")});
      k.AddRow({CMdbValue::Text("beta")});
      CMdbTable& o = w.AddTable("Owners", {SMdbColumnDef::Of("Id", EMdbType::kInteger), SMdbColumnDef::Text("Owner", 20)});
      o.AddRow({CMdbValue::Integer(1), CMdbValue::Text("管理员")});
      break;
    }
    case MdbFixture::WideTable: {
      // Each kind of column many times over, so that fixed offsets, variable
      // indexes and null-mask bits run past their first bytes.
      std::vector<SMdbColumnDef> columns;
      for (int i = 0; i < 255; ++i) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "Column %03d ", i);
        std::string name = prefix + Repeat("x", 53);
        switch (i % 5) {
          case 0: columns.push_back(SMdbColumnDef::Of(name, EMdbType::kLong)); break;
          case 1: columns.push_back(SMdbColumnDef::Text(name, 10)); break;
          case 2: columns.push_back(SMdbColumnDef::Of(name, EMdbType::kBoolean)); break;
          case 3: columns.push_back(SMdbColumnDef::Of(name, EMdbType::kDouble)); break;
          case 4: columns.push_back(SMdbColumnDef::Of(name, EMdbType::kMemo)); break;
        }
      }
      CMdbTable& t = w.AddTable("Wide", columns);
      for (int r = 0; r < 2; ++r) {
        std::vector<CMdbValue> row;
        for (int i = 0; i < 255; ++i) {
          const bool null = r == 1 && i % 3 == 0;
          switch (i % 5) {
            case 0: row.push_back(null ? CMdbValue::Null() : CMdbValue::Integer(i * 1000 + r)); break;
            case 1: row.push_back(null ? CMdbValue::Null() : CMdbValue::Text("t" + std::to_string(i))); break;
            case 2: row.push_back(CMdbValue::Boolean((i + r) % 2 == 0)); break;
            case 3: row.push_back(null ? CMdbValue::Null() : CMdbValue::Double(i + 0.25 * r)); break;
            case 4: row.push_back(null ? CMdbValue::Null() : CMdbValue::Text("memo " + std::to_string(i))); break;
          }
        }
        t.AddRow(row);
      }
      break;
    }
    case MdbFixture::LongValueEdges: {
      // The largest value a row keeps inline, the largest on one long-value
      // row (the page's longest row), chains of two and three rows around a
      // full last chunk (4076 bytes each).
      CMdbTable& t = w.AddTable("Blobs", {SMdbColumnDef::Of("Id", EMdbType::kLong), SMdbColumnDef::Of("Blob", EMdbType::kOle)});
      int id = 0;
      for (size_t size : {size_t(256), size_t(257), size_t(4080), size_t(4081), size_t(8152), size_t(8153)})
        t.AddRow({CMdbValue::Integer(++id), CMdbValue::Binary(Pattern(size, static_cast<unsigned>(size)))});
      // Sixteen memos that would fit inline one by one but not together.
      std::vector<SMdbColumnDef> memos;
      std::vector<CMdbValue> row;
      for (int i = 0; i < 16; ++i) {
        memos.push_back(SMdbColumnDef::Of("M" + std::to_string(i), EMdbType::kMemo));
        row.push_back(CMdbValue::Text(Repeat(std::string(1, static_cast<char>('a' + i)), 250)));
      }
      w.AddTable("Crowded", memos).AddRow(row);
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
