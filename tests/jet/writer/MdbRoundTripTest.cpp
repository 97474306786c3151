// What the writer writes, read back by mdbtools: libmdb/libmdbsql value by
// value with each type decoded from the row, and the mdb-export and
// mdb-schema programs.
#include <glib.h>
#include <mdbsql.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "MdbExpected.h"
#include "MdbFixtures.h"
#include "support/CommandOutput.h"

namespace {

// One cell as read. The column's type decides which member is filled; the others keep their
// defaults.
struct ReadValue {
  bool isNull = true;
  std::string text;  // Text, Memo; Currency and Numeric as printed
  // Byte, Integer and Long, and Boolean as 0 or 1.
  int64_t integer = 0;
  double real = 0;
  std::vector<uint8_t> bytes;
};

// Lets unique_ptr close the SQL handle on each early return as well.
struct SqlCloser {
  void operator()(MdbSQL* sql) const { mdb_sql_exit(sql); }
};

// Every row of a table through libmdbsql's select.
std::vector<std::vector<ReadValue>> ReadWithLibmdb(const std::string& path, const CMdbTable& expected) {
  std::unique_ptr<MdbSQL, SqlCloser> sql(mdb_sql_init());
  std::vector<std::vector<ReadValue>> rows;
  MdbHandle* mdb = mdb_sql_open(sql.get(), const_cast<char*>(path.c_str()));
  if (!mdb) {
    ADD_FAILURE() << "libmdb cannot open " << path;
    return rows;
  }
  mdb_set_bind_size(mdb, 1 << 20);  // memo text whole, not cut at 16 KB
  std::string query = "Select * From [" + expected.name() + "]";
  if (!mdb_sql_run_query(sql.get(), query.c_str()) || !sql->cur_table) {
    ADD_FAILURE() << query << " failed on " << path;
    return rows;
  }
  MdbTableDef* table = sql->cur_table;
  EXPECT_EQ(table->num_rows, expected.rows().size());
  if (table->num_cols != expected.columns().size()) {
    ADD_FAILURE() << "libmdb sees " << table->num_cols << " columns";
    return rows;
  }
  std::vector<MdbField> fields(table->num_cols);
  while (mdb_sql_fetch_row(sql.get(), table)) {
    int start = 0;
    size_t length = 0;
    if (mdb_find_row(mdb, table->cur_row - 1, &start, &length) != 0 ||
        mdb_crack_row(table, start & 0x1fff, length, fields.data()) < 0) {
      ADD_FAILURE() << "row " << rows.size() + 1 << " cannot be cracked";
      break;
    }
    std::vector<ReadValue> row(table->num_cols);
    for (unsigned i = 0; i < table->num_cols; ++i) {
      MdbColumn* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, fields[i].colnum));
      ReadValue& v = row[fields[i].colnum];
      const MdbField& f = fields[i];
      v.isNull = f.is_null;
      switch (col->col_type) {
        case MDB_BOOL: v.integer = !f.is_null; v.isNull = false; break;
        case MDB_BYTE: v.integer = static_cast<uint8_t>(mdb->pg_buf[f.start]); break;
        case MDB_INT: v.integer = static_cast<int16_t>(mdb_get_int16(mdb->pg_buf, f.start)); break;
        case MDB_LONGINT: v.integer = static_cast<int32_t>(mdb_get_int32(mdb->pg_buf, f.start)); break;
        case MDB_FLOAT: v.real = mdb_get_single(mdb->pg_buf, f.start); break;
        case MDB_DOUBLE: case MDB_DATETIME: v.real = mdb_get_double(mdb->pg_buf, f.start); break;
        case MDB_MONEY: {
          char* s = mdb_money_to_string(mdb, f.start);
          v.text = s;
          g_free(s);
          break;
        }
        case MDB_NUMERIC: {
          // libmdb keeps the precision in col_scale and the scale in col_prec.
          char* s = mdb_numeric_to_string(mdb, f.start, col->col_scale, col->col_prec);
          v.text = s;
          g_free(s);
          break;
        }
        default: break;
      }
    }
    // Text through libmdb's own decoding; long binaries last, as reading them
    // visits other pages.
    for (unsigned i = 0; i < table->num_cols; ++i) {
      MdbColumn* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
      ReadValue& v = row[i];
      if (v.isNull) continue;
      if (col->col_type == MDB_TEXT || col->col_type == MDB_MEMO) {
        v.text = static_cast<const char*>(col->bind_ptr);
      } else if (col->col_type == MDB_OLE) {
        size_t size = 0;
        void* data = mdb_ole_read_full(mdb, col, &size);
        if (data) v.bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        free(data);
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void ExpectSame(const SMdbColumnDef& c, const CMdbValue& want, const ReadValue& got, const std::string& where) {
  SCOPED_TRACE(where + " (" + MdbTypeName(c.type) + ")");
  if (c.type == EMdbType::kBoolean) {
    EXPECT_EQ(got.integer, want.boolean() ? 1 : 0);
    return;
  }
  ASSERT_EQ(got.isNull, want.isNull());
  if (want.isNull()) return;
  switch (c.type) {
    case EMdbType::kByte: case EMdbType::kInteger: case EMdbType::kLong: EXPECT_EQ(got.integer, want.integer()); break;
    case EMdbType::kSingle: EXPECT_EQ(static_cast<float>(got.real), want.single()); break;
    case EMdbType::kDouble: case EMdbType::kDateTime: EXPECT_EQ(got.real, want.real()); break;
    case EMdbType::kCurrency: case EMdbType::kNumeric: EXPECT_EQ(got.text, ExpectedDecimalText(c, want)); break;
    case EMdbType::kText: case EMdbType::kMemo: EXPECT_EQ(got.text, want.text()); break;
    case EMdbType::kOle: EXPECT_EQ(got.bytes, want.bytes()); break;
    case EMdbType::kBoolean: break;
  }
}

// What an mdbtools program wrote, failing the test when it did not succeed.
std::string OutputOf(const std::string& command) {
  const CommandOutput r = RunCommand(command);
  EXPECT_EQ(0, r.status) << command;
  return r.out;
}

// Runs each test once per fixture, each time with a directory of its own.
class MdbRoundTrip : public ::testing::TestWithParam<MdbFixture> {
 protected:
  TempDirectory dir_;
};

TEST_P(MdbRoundTrip, LibmdbReadsEveryValueBack) {
  CMdbWriter writer = MakeMdbFixture(GetParam());
  std::string path = WriteMdbFixture(GetParam(), dir_.path());
  for (const CMdbTable& t : writer.tables()) {
    auto rows = ReadWithLibmdb(path, t);
    ASSERT_EQ(rows.size(), t.rows().size()) << t.name();
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t i = 0; i < t.columns().size(); ++i)
        ExpectSame(t.columns()[i], t.rows()[r][i], rows[r][i],
                   t.name() + " row " + std::to_string(r + 1) + " " + t.columns()[i].name);
  }
}

TEST_P(MdbRoundTrip, MdbSchemaShowsEveryTableAndColumn) {
  CMdbWriter writer = MakeMdbFixture(GetParam());
  std::string path = WriteMdbFixture(GetParam(), dir_.path());
  std::string schema = OutputOf("mdb-schema '" + path + "' 2>&1");
  std::string tables = OutputOf("mdb-tables -1 '" + path + "' 2>&1");
  std::string wantTables;
  for (const CMdbTable& t : writer.tables()) {
    wantTables += t.name() + "\n";
    EXPECT_NE(schema.find("CREATE TABLE [" + t.name() + "]"), std::string::npos) << schema;
    for (const SMdbColumnDef& c : t.columns()) EXPECT_NE(schema.find("[" + c.name + std::string("]")), std::string::npos) << c.name;
  }
  EXPECT_EQ(tables, wantTables);
}

// The fixture's name becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, MdbRoundTrip, ::testing::ValuesIn(AllMdbFixtures()),
                         [](const auto& info) { return std::string(MdbFixtureName(info.param)); });

TEST(MdbSchema, NamesEachTypeAsAccessDoes) {
  TempDirectory dir;
  std::string schema = OutputOf("mdb-schema '" + WriteMdbFixture(MdbFixture::AllTypes, dir.path()) + "' 2>&1");
  // The tabs are part of the match. Text shows its length, and Numeric its precision and then its
  // scale.
  for (const char* line : {"[Id]\t\t\tLong Integer", "[Name]\t\t\tText (50)", "[Flag]\t\t\tBoolean NOT NULL",
                           "[Small]\t\t\tByte", "[Medium]\t\t\tInteger", "[Money]\t\t\tCurrency",
                           "[Ratio]\t\t\tSingle", "[Precise]\t\t\tDouble", "[Stamp]\t\t\tDateTime",
                           "[Blob]\t\t\tOLE", "[Notes]\t\t\tMemo/Hyperlink", "[Amount]\t\t\tNumeric (28, 6)"})
    EXPECT_NE(schema.find(line), std::string::npos) << line << "\n" << schema;
}

// mdb-export prints NULL and the empty text alike (its bound length is 0 for
// both); the typed test above tells them apart.
TEST(MdbExport, PrintsTextRowsExactly) {
  TempDirectory dir;
  struct Case {
    MdbFixture fixture;
    const char* table;
  } cases[] = {{MdbFixture::KeyWords, "KeyWords"}, {MdbFixture::ChineseKeyWords, "KeyWords"},
               {MdbFixture::LargeMemo, "Notes"}, {MdbFixture::ManyKeyWords, "KeyWords"}};
  for (const Case& c : cases) {
    CMdbWriter writer = MakeMdbFixture(c.fixture);
    const CMdbTable& t = writer.tables().front();
    std::string got = OutputOf("mdb-export -H -Q -d '|' -R '\\n@@\\n' -0 '<NULL>' '" +
                          WriteMdbFixture(c.fixture, dir.path()) + "' " + c.table);
    std::string want;
    for (const auto& row : t.rows()) {
      for (size_t i = 0; i < row.size(); ++i) {
        if (i) want += "|";
        const CMdbValue& v = row[i];
        if (v.isNull() || (v.kind() == CMdbValue::EKind::kText && v.text().empty())) want += "<NULL>";
        else if (v.kind() == CMdbValue::EKind::kText) want += v.text();
        else want += std::to_string(v.integer());
      }
      want += "\n@@\n";
    }
    EXPECT_EQ(got, want) << MdbFixtureName(c.fixture);
  }
}

TEST(MdbExport, PrintsDatesFromTheCommonRange) {
  TempDirectory dir;
  std::string got = OutputOf("mdb-export -H -T '%Y-%m-%d %H:%M:%S' '" +
                        WriteMdbFixture(MdbFixture::ExtremeDates, dir.path()) + "' Events");
  // Searched as one string, so rows 4 to 6 must follow each other directly; other rows are not
  // compared. Day zero of an OLE date is 1899-12-30, and a quarter of a day after it is 06:00.
  EXPECT_NE(got.find("4,\"1899-12-30 00:00:00\"\n5,\"1899-12-30 06:00:00\"\n6,\"2024-02-29 12:34:56\"\n"),
            std::string::npos)
      << got;
}

}  // namespace
