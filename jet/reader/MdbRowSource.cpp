#include "MdbRowSource.h"

#include <cstring>
#include <vector>

#include <glib.h>  // before mdbsql.h: mdbtools.h includes it inside extern "C"
#include <mdbsql.h>

#include "MdbFields.h"
#include "RowWire.h"

namespace {

MdbColumn* FindColumn(MdbTableDef* table, const char* name) {
  for (unsigned int i = 0; i < table->num_cols; ++i) {
    MdbColumn* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
    if (g_ascii_strcasecmp(col->name, name) == 0) return col;
  }
  return nullptr;
}

}  // namespace

int SendMdbRows(int fd, const std::string& path, const std::string& statement) {
  CRowWireWriter out(fd);
  MdbSQL* sql = mdb_sql_init();
  if (sql == nullptr || mdb_sql_open(sql, const_cast<char*>(path.c_str())) == nullptr) return kReaderUnreadable;
  MdbHandle* mdb = sql->mdb;
  if (mdb_read_catalog(mdb, MDB_ANY) == nullptr || mdb_sql_run_query(sql, statement.c_str()) == nullptr ||
      mdb_sql_has_error(sql) || sql->cur_table == nullptr) {
    return kReaderUnreadable;
  }
  MdbTableDef* table = sql->cur_table;
  std::vector<MdbColumn*> selected;
  out.Columns(sql->num_columns);
  for (unsigned int i = 0; i < sql->num_columns; ++i) {
    MdbSQLColumn* sqlcol = static_cast<MdbSQLColumn*>(g_ptr_array_index(sql->columns, i));
    MdbColumn* col = FindColumn(table, sqlcol->name);
    if (col == nullptr) return kReaderUnreadable;
    selected.push_back(col);
    out.ColumnName(col->name, std::strlen(col->name));
  }
  std::vector<MdbField> fields(MDB_MAX_COLS);
  unsigned long count = 0;
  bool sound = true;
  while (sound && mdb_sql_fetch_row(sql, table)) {
    int start = 0;
    size_t len = 0;
    if (table->cur_row == 0 || mdb_find_row(mdb, static_cast<int>(table->cur_row) - 1, &start, &len) != 0 ||
        table->num_cols > MDB_MAX_COLS ||
        mdb_crack_row(table, start & 0x1FFF, len, fields.data()) < 0) {
      sound = false;
      break;
    }
    out.Row();
    for (MdbColumn* col : selected) {
      unsigned int index = 0;
      while (index < table->num_cols && g_ptr_array_index(table->columns, index) != col) ++index;
      if (!WriteMdbField(out, mdb, col, fields[index])) {
        sound = false;
        break;
      }
    }
    ++count;
  }
  // A damaged or cut file gives fewer rows than the table says it holds.
  if (count != table->num_rows) sound = false;
  out.End(sound);
  return kReaderSent;
}
