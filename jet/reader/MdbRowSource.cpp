#include "MdbRowSource.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <glib.h>  // before mdbsql.h: mdbtools.h includes it inside extern "C"
#include <mdbsql.h>

#include "AsciiCase.h"
#include "JetFormat.h"
#include "MdbFieldWriter.h"
#include "RowWire.h"
#include "RowWireWriter.h"

namespace {

int FindColumn(MdbTableDef* table, const char* name) {
  for (unsigned int i = 0; i < table->num_cols; ++i) {
    MdbColumn* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
    if (SameAsciiCaseless(col->name, name)) return static_cast<int>(i);
  }
  return -1;
}

// The table's rows, each cracked once into fields. A plain scan walks the
// data pages as libmdb's own fetch does; an index scan or a temporary table
// goes through libmdb's fetch and cracks again.
class CRowScan {
 public:
  CRowScan(MdbSQL* sql, MdbTableDef* table) : m_sql(sql), m_table(table), m_mdb(sql->mdb) {
    m_plain = table->strategy != MDB_INDEX_SCAN && !table->is_temp_table;
    mdb_rewind_table(table);
  }
  // false at the end, or with m_bSound cleared when a row cannot be read.
  bool Next(MdbField* fields) {
    if (m_sql->limit >= 0 && m_rows >= static_cast<unsigned long>(m_sql->limit)) return false;
    if (!(m_plain ? NextPlain(fields) : NextFetched(fields))) return false;
    ++m_rows;
    return true;
  }
  bool Sound() const { return m_bSound; }
  unsigned long Rows() const { return m_rows; }

 private:
  bool NextPlain(MdbField* fields) {
    for (;;) {
      if (!m_bOnPage || m_next >= static_cast<unsigned int>(mdb_get_int16(m_mdb->pg_buf, m_mdb->fmt->row_count_offset))) {
        if (!mdb_read_next_dpg(m_table)) return false;
        m_bOnPage = true;
        m_next = 0;
        continue;
      }
      int start = 0;
      size_t length = 0;
      if (mdb_find_row(m_mdb, static_cast<int>(m_next++), &start, &length) != 0 || length == 0) continue;
      if ((start & kJetRowDeleted) != 0) continue;
      const int cracked = mdb_crack_row(m_table, start & kJetRowOffsetMask, length, fields);
      if (cracked < 0) return Unsound();
      if (!mdb_test_sargs(m_table, fields, cracked)) continue;
      return true;
    }
  }
  bool NextFetched(MdbField* fields) {
    if (!mdb_fetch_row(m_table)) return false;
    int start = 0;
    size_t length = 0;
    if (m_table->cur_row == 0 || mdb_find_row(m_mdb, static_cast<int>(m_table->cur_row) - 1, &start, &length) != 0 ||
        mdb_crack_row(m_table, start & kJetRowOffsetMask, length, fields) < 0) {
      return Unsound();
    }
    return true;
  }
  bool Unsound() {
    m_bSound = false;
    return false;
  }

  MdbSQL* m_sql;
  MdbTableDef* m_table;
  MdbHandle* m_mdb;
  bool m_plain;
  bool m_bOnPage = false;
  bool m_bSound = true;
  unsigned int m_next = 0;
  unsigned long m_rows = 0;
};

// What libmdb prints on standard error while this lives, kept aside: it
// says which table or column it did not find only there. The reader's
// standard error is /dev/null again afterwards.
class CLibmdbComplaints {
 public:
  CLibmdbComplaints() {
    const int kept = memfd_create("libmdb-complaints", MFD_CLOEXEC);
    if (kept < 0) return;
    m_saved = dup(STDERR_FILENO);
    if (m_saved < 0 || dup2(kept, STDERR_FILENO) < 0) {
      if (m_saved >= 0) close(m_saved);
      m_saved = -1;
    }
    close(kept);
  }
  ~CLibmdbComplaints() {
    if (m_saved < 0) return;
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
  }
  CLibmdbComplaints(const CLibmdbComplaints&) = delete;
  CLibmdbComplaints& operator=(const CLibmdbComplaints&) = delete;

  // The first line libmdb printed, the most specific; otherwise.
  std::string FirstOr(const std::string& otherwise) const {
    char first[512];
    const ssize_t n = m_saved >= 0 ? pread(STDERR_FILENO, first, sizeof first, 0) : -1;
    std::string said(first, n > 0 ? static_cast<size_t>(n) : 0);
    said = said.substr(0, said.find('\n'));
    return said.empty() ? otherwise : said;
  }

 private:
  int m_saved = -1;  // the standard error to go back to
};

}  // namespace

int SendMdbRows(int fd, const std::string& path, const std::string& statement) {
  CRowWireWriter out(fd);
  auto fail = [&out](const std::string& why) {
    out.Failure(why);
    return kReaderUnreadable;
  };
  MdbSQL* sql = mdb_sql_init();
  if (sql == nullptr) return fail("out of memory");
  // The host has checked the file's header: libmdb refuses it seldom.
  if (mdb_sql_open(sql, const_cast<char*>(path.c_str())) == nullptr) return fail("libmdb cannot open it");
  MdbHandle* mdb = sql->mdb;
  if (mdb_read_catalog(mdb, MDB_ANY) == nullptr) return fail("its catalog cannot be read: the file is damaged");
  {
    // libmdbsql names a table or column it did not find only in what it
    // prints ("Column KeyWord not found"): its error text is then
    // overwritten with a generic one.
    CLibmdbComplaints complaints;
    if (mdb_sql_run_query(sql, statement.c_str()) == nullptr || mdb_sql_has_error(sql) ||
        sql->cur_table == nullptr) {
      return fail(complaints.FirstOr("the statement cannot be run"));
    }
  }
  MdbTableDef* table = sql->cur_table;
  if (table->num_cols > MDB_MAX_COLS) return fail("its table has more columns than Jet allows");
  // The fields are ours to turn into cells: libmdb's text for bound columns
  // would only be converted and dropped.
  for (unsigned int i = 0; i < table->num_cols; ++i) {
    MdbColumn* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
    col->bind_ptr = nullptr;
    col->len_ptr = nullptr;
  }
  std::vector<int> selected;
  for (unsigned int i = 0; i < sql->num_columns; ++i) {
    MdbSQLColumn* sqlcol = static_cast<MdbSQLColumn*>(g_ptr_array_index(sql->columns, i));
    const int index = FindColumn(table, sqlcol->name);
    if (index < 0) return fail(std::string("its table has no column ") + sqlcol->name);
    selected.push_back(index);
  }
  out.Columns(sql->num_columns);
  for (int index : selected) {
    const char* name = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, index))->name;
    out.ColumnName(name, std::strlen(name));
  }
  std::vector<MdbField> fields(MDB_MAX_COLS);
  CMdbFieldWriter cells(out, mdb);
  CRowScan scan(sql, table);
  bool sound = true;
  while (sound && scan.Next(fields.data())) {
    out.Row();
    for (int index : selected) {
      MdbColumn* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, index));
      if (!cells.Write(col, fields[index])) {
        sound = false;
        break;
      }
    }
  }
  // A damaged or cut file gives fewer rows than the table says it holds.
  sound = sound && scan.Sound() && scan.Rows() == table->num_rows;
  out.End(sound);
  return kReaderSent;
}
