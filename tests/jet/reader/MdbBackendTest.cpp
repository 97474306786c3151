// The native ADO backend (libmdb behind ADO-shaped objects), on files made by
// our writer and on real Access files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "Ado.h"
#include "Bstr.h"
#include "MdbFixtures.h"
#include "MdbQuery.h"
#include "MdbWriter.h"
#include "support/CommandOutput.h"

namespace {

// The first conversion call only measures, the second fills the buffer. The length is passed
// instead of relying on a terminator, so zero characters inside the text survive; an empty text
// returns early because the conversion fails on a length of zero.
std::string Utf8(const OLECHAR* text, size_t length) {
  if (length == 0) return "";
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], bytes, nullptr, nullptr);
  return out;
}

std::string Ansi(const std::string& utf8) {
  std::string ansi;
  Utf8ToAnsi(utf8, ansi);
  return ansi;
}

// The 96-bit magnitude over 10^scale, with its sign: "-12.5", "42".
std::string DecimalText(const DECIMAL& d) {
  // Most significant word first, the order in which the long division below walks through them.
  uint32_t w[3] = {d.Hi32, d.Mid32, d.Lo32};
  std::string digits;
  while (w[0] != 0 || w[1] != 0 || w[2] != 0) {
    // One round divides the 96-bit number by ten and leaves its lowest digit in rest. The
    // remainder goes into the next word as its upper half; as it is below ten, the quotient always
    // fits 32 bits.
    uint64_t rest = 0;
    for (uint32_t& part : w) {
      uint64_t cur = rest << 32 | part;
      part = static_cast<uint32_t>(cur / 10);
      rest = cur % 10;
    }
    digits.insert(digits.begin(), static_cast<char>('0' + rest));
  }
  while (digits.size() <= d.scale) digits.insert(digits.begin(), '0');
  // The zeros added before this leave at least one digit ahead of the point: 5 with scale 2
  // becomes 005 and then 0.05, and 125 with scale 1 becomes 12.5.
  if (d.scale > 0) digits.insert(digits.size() - d.scale, ".");
  return (d.sign & DECIMAL_NEG ? "-" : "") + digits;
}

// Brings decimals that are written differently to one form: +007.50 becomes 7.5 and -0.00 becomes
// 0. Zeros at the end go only when there is a point, so 100 stays 100.
std::string Canonical(std::string decimal) {
  bool negative = !decimal.empty() && decimal[0] == '-';
  if (negative || (!decimal.empty() && decimal[0] == '+')) decimal.erase(0, 1);
  if (decimal.find('.') != std::string::npos) {
    while (decimal.back() == '0') decimal.pop_back();
    if (decimal.back() == '.') decimal.pop_back();
  }
  size_t lead = 0;
  while (lead + 1 < decimal.size() && decimal[lead] == '0' && decimal[lead + 1] != '.') ++lead;
  decimal.erase(0, lead);
  return (negative && decimal != "0" ? "-" : "") + decimal;
}

// One table read whole through ADODB.Connection and ADODB.Recordset.
struct AdoTable {
  // Starts as a failure, so a table that was never read cannot pass for a good one.
  HRESULT hr = E_FAIL;
  std::vector<std::vector<VARIANT>> rows;
  // The rows own the strings and arrays that Collect handed over. Two copies of an AdoTable would
  // both free them, which is why it is filled through a reference and not returned.
  ~AdoTable() {
    for (auto& row : rows)
      for (VARIANT& v : row) VariantClear(&v);
  }
};

void ReadThroughAdo(const std::string& path, const std::string& sql, const std::vector<std::string>& columns,
                    AdoTable& out, const std::string& password = "") {
  CoInitialize(nullptr);
  {
    // The block releases the recordset and the connection before CoUninitialize, which must come
    // after the last COM object is gone.
    _ConnectionPtr connection;
    _RecordsetPtr recordset;
    try {
      if (FAILED(out.hr = connection.CreateInstance("ADODB.Connection"))) throw _com_error(out.hr);
      if (FAILED(out.hr = recordset.CreateInstance("ADODB.Recordset"))) throw _com_error(out.hr);
      std::string text = "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=" + path;
      if (!password.empty()) text += ";Jet OLEDB:Database Password=" + password + ";";
      const CBstr connect = CBstr::FromAnsi(text.c_str()), empty = CBstr::FromAnsi("");
      connection->Open(connect.Get(), empty.Get(), empty.Get(), adConnectUnspecified);
      const CBstr sqlText = CBstr::FromAnsi(sql.c_str());
      // Both variants only borrow: the string belongs to sqlText and the pointer to connection, so
      // neither is cleared here.
      VARIANT source, active;
      source.vt = VT_BSTR;
      source.bstrVal = sqlText.Get();
      active.vt = VT_DISPATCH;
      active.pdispVal = connection.GetInterfacePtr();
      // The raw call returns its HRESULT, which is turned into the same exception as the others,
      // so that one handler records the failure.
      HRESULT hr = recordset->raw_Open(source, active, adOpenStatic, adLockOptimistic, adCmdText);
      if (FAILED(hr)) throw _com_error(hr);
      while (!recordset->GetEOF()) {
        std::vector<VARIANT> row;
        for (const std::string& name : columns) {
          const CBstr nameText = CBstr::FromAnsi(Ansi(name).c_str());
          VARIANT index;
          index.vt = VT_BSTR;
          index.bstrVal = nameText.Get();
          VARIANT value;
          HRESULT got = recordset->get_Collect(index, &value);
          if (FAILED(got)) throw _com_error(got);
          // The value moves into the row as it is, with its string or array; from then on the
          // AdoTable's destructor is what clears it.
          row.push_back(value);
        }
        out.rows.push_back(row);
        recordset->MoveNext();
      }
      out.hr = S_OK;
    } catch (const _com_error& e) {
      out.hr = e.Error();
    }
  }
  CoUninitialize();
}

// The variant type that a column of the given Access type must arrive as when it is not null. Text
// and memo columns share one.
VARTYPE AdoType(EMdbType type) {
  switch (type) {
    case EMdbType::kBoolean: return VT_BOOL;
    case EMdbType::kByte: return VT_UI1;
    case EMdbType::kInteger: return VT_I2;
    case EMdbType::kLong: return VT_I4;
    case EMdbType::kCurrency: return VT_CY;
    case EMdbType::kSingle: return VT_R4;
    case EMdbType::kDouble: return VT_R8;
    case EMdbType::kDateTime: return VT_DATE;
    case EMdbType::kText:
    case EMdbType::kMemo: return VT_BSTR;
    case EMdbType::kOle: return VT_ARRAY | VT_UI1;
    case EMdbType::kNumeric: return VT_DECIMAL;
  }
  return VT_EMPTY;
}

// What the writer wrote, as text for comparing with what Collect handed over.
std::string Expected(const SMdbColumnDef& column, const CMdbValue& value) {
  // A Boolean column has no null: its value goes on to the switch and comes out as -1 or 0.
  if (column.type != EMdbType::kBoolean && value.isNull()) return "NULL";
  switch (column.type) {
    case EMdbType::kBoolean: return value.boolean() ? "-1" : "0";
    case EMdbType::kSingle: return std::to_string(value.single());
    case EMdbType::kDouble:
    case EMdbType::kDateTime: {
      char buf[64];
      // Seventeen significant digits tell any two different doubles apart, so equal text here
      // means equal values.
      std::snprintf(buf, sizeof buf, "%.17g", value.real());
      return buf;
    }
    case EMdbType::kText:
    case EMdbType::kMemo: return value.text();
    case EMdbType::kOle: return std::string(value.bytes().begin(), value.bytes().end());
    case EMdbType::kNumeric: return Canonical(value.text());
    // Currency is compared as the scaled integer, ten-thousandths as in a CY, so 1.5 would be
    // 15000 on both sides.
    default: return std::to_string(value.integer());
  }
}

// The counterpart of Expected: a variant as text, chosen by the type it really has. A type outside
// the list gives its number, so a mismatch names it.
std::string Got(const VARIANT& v) {
  switch (v.vt) {
    case VT_NULL: return "NULL";
    case VT_BOOL: return std::to_string(v.boolVal);
    case VT_UI1: return std::to_string(v.bVal);
    case VT_I2: return std::to_string(v.iVal);
    case VT_I4: return std::to_string(v.lVal);
    case VT_CY: return std::to_string(v.cyVal.int64);
    case VT_R4: return std::to_string(v.fltVal);
    case VT_R8:
    case VT_DATE: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.17g", v.vt == VT_R8 ? v.dblVal : v.date);
      return buf;
    }
    // The string's stored length is used, so a zero character inside the text is compared as well.
    case VT_BSTR: return Utf8(v.bstrVal, SysStringLen(v.bstrVal));
    case VT_ARRAY | VT_UI1:
      return std::string(static_cast<const char*>(v.parray->pvData), v.parray->rgsabound[0].cElements);
    case VT_DECIMAL: return Canonical(DecimalText(v.decVal));
    default: return "vt " + std::to_string(v.vt);
  }
}

TEST(MdbBackend, CollectGivesEachAccessTypeAsADODoes) {
  TempDirectory dir;
  for (MdbFixture fixture : AllMdbFixtures()) {
    std::string path = WriteMdbFixture(fixture, dir.path());
    // Built again in memory as the reference, while the file written on the line above is what ADO
    // reads.
    CMdbWriter tables = MakeMdbFixture(fixture);
    for (const CMdbTable& table : tables.tables()) {
      std::vector<std::string> names;
      for (const SMdbColumnDef& c : table.columns()) names.push_back(c.name);
      AdoTable read;
      ReadThroughAdo(path, "Select * From [" + table.name() + "]", names, read);
      ASSERT_EQ(S_OK, read.hr) << MdbFixtureName(fixture) << " " << table.name();
      // Must hold before the loops, which index both tables by the same row number.
      ASSERT_EQ(table.rows().size(), read.rows.size()) << MdbFixtureName(fixture);
      for (size_t r = 0; r < read.rows.size(); ++r) {
        for (size_t c = 0; c < names.size(); ++c) {
          const SMdbColumnDef& column = table.columns()[c];
          const CMdbValue& value = table.rows()[r][c];
          const VARIANT& v = read.rows[r][c];
          SCOPED_TRACE(std::string(MdbFixtureName(fixture)) + " row " + std::to_string(r) + " " + column.name);
          // The type is checked apart from the text, since a long 1 and a byte 1 would print the
          // same.
          EXPECT_EQ(value.isNull() && column.type != EMdbType::kBoolean ? VARTYPE(VT_NULL) : AdoType(column.type), v.vt);
          EXPECT_EQ(Expected(column, value), Got(v));
          if (v.vt == VT_DECIMAL) {
            // Canonical drops zeros at the end, so 1.50 and 1.5 look equal above; the scale tells
            // them apart.
            EXPECT_EQ(column.scale, v.decVal.scale);
          }
        }
      }
    }
  }
}

// A password protected file opens only with its password, as with Jet.
TEST(MdbBackend, DatabasePassword) {
  TempDirectory dir;
  const std::string path = WriteLockedMdbFixture(dir.path(), u"pw");
  // No password, one that differs only in case, and one that merely begins with the right one.
  for (const char* password : {"", "pW", "pwx"}) {
    AdoTable read;
    ReadThroughAdo(path, "Select [KeyWord] From KeyWords", {"KeyWord"}, read, password);
    EXPECT_TRUE(FAILED(read.hr)) << password;
  }
  AdoTable read;
  ReadThroughAdo(path, "Select [KeyWord] From KeyWords", {"KeyWord"}, read, "pw");
  EXPECT_EQ(S_OK, read.hr);
  EXPECT_EQ(4u, read.rows.size());
}

TEST(MdbBackend, ConnectionStrings) {
  TempDirectory dir;
  std::string path = WriteMdbFixture(MdbFixture::KeyWords, dir.path());
  struct Case {
    // The rows show what the parser must accept: keys and provider in any case, blanks around the
    // equals sign, either kind of quote and the two keys in either order.
    std::string text;
    bool opens;
  } cases[] = {
      {"Provider=Microsoft.Jet.OLEDB.4.0; Data Source=" + path, true},
      {"provider = microsoft.jet.oledb.4.0 ;data source=\"" + path + "\";", true},
      {"Data Source=" + path, false},                                         // no provider
      {"Provider=Microsoft.ACE.OLEDB.12.0; Data Source=" + path, false},      // another provider
      {"Provider=Microsoft.Jet.OLEDB.4.0;", false},                           // no data source
      {"Provider=Microsoft.Jet.OLEDB.4.0; Data Source=" + path + "x", false},  // no such file
      {"Provider=Microsoft.Jet.OLEDB.4.0; Data Source=\"" + path, false},                      // a quote left open
      {"Provider=Microsoft.Jet.OLEDB.4.0; Data Source=\"" + path + "\"x", false},             // text after it
      {"Data Source=\"" + path + "\";Provider='Microsoft.Jet.OLEDB.4.0'", true},
  };
  CoInitialize(nullptr);
  for (const Case& c : cases) {
    _ConnectionPtr connection;
    ASSERT_EQ(S_OK, connection.CreateInstance("ADODB.Connection"));
    const CBstr text = CBstr::FromAnsi(c.text.c_str()), empty = CBstr::FromAnsi("");
    // raw_Open returns its result where Open would throw, so a refused string is an ordinary
    // outcome of the loop.
    EXPECT_EQ(c.opens, connection->raw_Open(text.Get(), empty.Get(), empty.Get(), -1) == S_OK) << c.text;
    EXPECT_EQ(c.opens ? adStateOpen : adStateClosed, connection->GetState());
  }
  CoUninitialize();
}

// A file that cannot be opened gives an empty vector, so callers check the size.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Looks beside the source directory from the environment, or beside the current directory when
// that is not set. An empty result means that the folder is not there, and the tests skip
// themselves.
std::string SharedRealMdb() {
  const char* source = std::getenv("CORVANE_SOURCE_DIR");
  std::string dir = std::string(source != nullptr ? source : ".") + "/../shared/data/real-mdb";
  struct stat info;
  return stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? dir : std::string();
}

// These twenty changed bytes make libmdb spin on this Access 97 file: the
// reader is stopped at its time limit and the query fails.
TEST(MdbBackend, AFileThatStallsLibmdbEndsAtTheTimeLimit) {
  std::string shared = SharedRealMdb();
  if (shared.empty()) GTEST_SKIP() << "../shared/data/real-mdb is not here: skipping the real Access files";
  std::vector<uint8_t> bytes = ReadFile(shared + "/testV1997.mdb");
  ASSERT_GT(bytes.size(), 4096u);
  // The standard fixes this generator's sequence for a given seed, so the same bytes change to the
  // same values in each run.
  std::mt19937 random(27);
  for (int i = 0; i < 20; ++i) {
    // Positions start at 2048, which leaves the first page of a Jet 3 file, with its header, as it
    // was.
    size_t at = 2048 + random() % (bytes.size() - 2048);
    bytes[at] = static_cast<uint8_t>(random());
  }
  TempDirectory dir;
  std::string path = dir.File("stalls.mdb");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The setter returns the limit it replaces, which is put back right after the query and before
  // any check can fail.
  const int limit = SetMdbQueryTimeLimit(1000);
  CMdbRows result;
  auto start = std::chrono::steady_clock::now();
  std::string why;
  HRESULT hr = RunMdbQuery(path, "Select * From Table1", result, why);
  auto took = std::chrono::steady_clock::now() - start;
  SetMdbQueryTimeLimit(limit);
  // libmdb reads uninitialised memory on this file: most runs spin until the
  // limit stops the reader, a few return quickly. Either way the query ends,
  // and a stopped one hands over nothing.
  EXPECT_LT(took, std::chrono::seconds(30));
  if (FAILED(hr)) {
    EXPECT_EQ(0u, result.RowCount());
  } else {
    // Success must come clearly before the limit of one second, so a reader that was stopped
    // cannot pass as one that finished.
    EXPECT_LT(took, std::chrono::milliseconds(900));
  }
}

// ---- real Access files against mdb-export ---------------------------------------

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Unlike SplitLines, an empty last field is kept: "a" and a tab give two fields. A row that ends
// in empty cells thus still has as many fields as the header.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = line.find('\t', start);
    out.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

// mdb-export -e's escapes, so one line is one row.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Compares the backend with the mdb-tools programs on the same files. mdb-tables lists the tables,
// mdb-export prints one as tab-separated lines under a header, and the column names from that
// header are then used to read the same table through ADO.
TEST(MdbBackend, RealAccessFilesMatchMdbExport) {
  std::string shared = SharedRealMdb();
  if (shared.empty()) GTEST_SKIP() << "../shared/data/real-mdb is not here: skipping the real Access files";
  int compared = 0;
  for (const char* file : {"testV1997.mdb", "test2V2000.mdb", "testUnicodeCompV2003.mdb", "fixedTextTestV2000.mdb",
                           "numericV2000.mdb"}) {
    std::string path = shared + "/" + file;
    for (const std::string& table : SplitLines(RunCommand("mdb-tables -1 '" + path + "'").out)) {
      SCOPED_TRACE(std::string(file) + " " + table);
      std::vector<std::string> lines =
          SplitLines(RunCommand("mdb-export -Q -e -d '\t' -0 NULL '" + path + "' '" + table + "' 2>/dev/null").out);
      ASSERT_FALSE(lines.empty());
      std::vector<std::string> names = SplitTabs(lines[0]);
      AdoTable read;
      ReadThroughAdo(path, "Select * From [" + table + "]", names, read);
      ASSERT_EQ(S_OK, read.hr);
      // One line less, because the first holds the column names; row r therefore stands in line r
      // + 1 below.
      ASSERT_EQ(lines.size() - 1, read.rows.size());
      for (size_t r = 0; r < read.rows.size(); ++r) {
        std::vector<std::string> exported = SplitTabs(lines[r + 1]);
        // Guards the column loop, and would fail if a tab inside a value had split a field in two.
        ASSERT_EQ(names.size(), exported.size());
        for (size_t c = 0; c < names.size(); ++c) {
          const VARIANT& v = read.rows[r][c];
          std::string ours;
          if (v.vt == VT_NULL) ours = "NULL";
          else if (v.vt == VT_BSTR) ours = Escaped(Got(v));
          else if (v.vt == VT_UI1 || v.vt == VT_I2 || v.vt == VT_I4) ours = Got(v);
          else continue;  // only text and integers print the same in both
          EXPECT_EQ(exported[c], ours) << "row " << r << " column " << names[c];
          ++compared;
        }
      }
    }
  }
  // Skipped types and empty tables could leave the loops with nothing to compare; this keeps such
  // a run from passing.
  EXPECT_GT(compared, 50);
}

}  // namespace
