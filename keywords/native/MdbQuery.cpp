/*
 * Runs a query in a forked child and rebuilds its rows in the parent. The child opens the
 * database, converts each field to a typed cell and writes the cells to a pipe; the parent
 * collects all bytes until the pipe closes, reaps the child, and only then decodes them. The two
 * halves share nothing but the wire format, so a cell type added to PutField needs its counterpart
 * in ReadCell. Failure on either side leaves the caller an empty result.
 */
#include "MdbQuery.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <glib.h>  // before mdbsql.h: mdbtools.h includes it inside extern "C"
#include <mdbsql.h>

namespace {

std::atomic<int> g_timeLimitMs{10000};

// Wire format, child to parent: 'C' count {len name}..., then 'R' {vt len
// bytes}... per row, then 'E' with the outcome byte (1 = every row read).
constexpr char kColumns = 'C';
constexpr char kRow = 'R';
constexpr char kEnd = 'E';

constexpr HRESULT kFailed = E_FAIL;

// ---- child side -------------------------------------------------------------

class CWireWriter {
 public:
  explicit CWireWriter(int fd) : m_fd(fd) {}
  void Byte(char b) { m_buffer.push_back(b); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  // Sends nothing until 64 KB have gathered or Flush is called, so the silence that the parent
  // times is the time between two flushes, not between two rows.
  void Raw(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    m_buffer.insert(m_buffer.end(), p, p + size);
    if (m_buffer.size() >= 65536) Flush();
  }
  void Flush() {
    size_t done = 0;
    while (done < m_buffer.size()) {
      ssize_t n = write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // Any nonzero exit code makes the parent discard what it has received. _exit, unlike exit,
      // does not run the exit handlers or write out the stdio buffers that the fork copied from
      // the parent.
      if (n <= 0) _exit(3);
      done += static_cast<size_t>(n);
    }
    m_buffer.clear();
  }

 private:
  int m_fd;
  std::vector<char> m_buffer;
};

// A cell is a 2-byte type, a 4-byte size and the data: a VT_I2 takes 2 + 4 + 2 = 8 bytes. Numbers
// go in native byte order, as both ends are the same program on the same machine.
void PutCell(CWireWriter& out, VARTYPE vt, const void* data, size_t size) {
  out.U16(vt);
  out.U32(static_cast<uint32_t>(size));
  out.Raw(data, size);
}

// Jet 4 text: UCS-2LE, or FF FE then segments split by 0x00 bytes that
// alternate between one byte per character and two.
std::u16string Jet4Text(const unsigned char* p, size_t size) {
  // For example, FF FE 41 42 00 43 04 gives "AB" from the one-byte segment; the 00 then switches
  // to two bytes per character, and 43 04 becomes U+0443.
  std::u16string text;
  if (size >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
    bool compressed = true;
    size_t i = 2;
    while (i < size) {
      if (p[i] == 0x00) {
        compressed = !compressed;
        ++i;
      } else if (compressed) {
        text.push_back(p[i++]);
      } else {
        // Half a character at the end is dropped.
        if (i + 1 >= size) break;
        text.push_back(static_cast<char16_t>(p[i] | p[i + 1] << 8));
        i += 2;
      }
    }
  } else {
    for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(p[i] | p[i + 1] << 8));
  }
  return text;
}

std::u16string Jet3Text(MdbHandle* mdb, const unsigned char* p, size_t size) {
  std::vector<char> utf8(size * 4 + 16);
  mdb_unicode2ascii(mdb, reinterpret_cast<const char*>(p), size, utf8.data(), utf8.size());
  glong count = 0;
  gunichar2* units = g_utf8_to_utf16(utf8.data(), -1, nullptr, &count, nullptr);
  std::u16string text;
  // g_utf8_to_utf16 returns null for invalid UTF-8; the text then stays empty, and g_free accepts
  // the null.
  if (units != nullptr) text.assign(reinterpret_cast<char16_t*>(units), static_cast<size_t>(count));
  g_free(units);
  return text;
}

// The bytes of a memo or OLE value. false when its pointers lead nowhere.
bool LongValue(MdbHandle* mdb, const unsigned char* field, size_t size, std::vector<unsigned char>& out) {
  // No bytes at all is an empty value, but a field shorter than its fixed part is damaged.
  if (size < MDB_MEMO_OVERHEAD) return size == 0;
  // The low three bytes are the length and the top byte tells where the data lies: 0x80 in the
  // field itself, 0x40 in one other row, 0 in a chain of rows. So 0x80000005 means that five bytes
  // follow the fixed part.
  uint32_t header = static_cast<uint32_t>(mdb_get_int32(const_cast<unsigned char*>(field), 0));
  size_t length = header & 0x00FFFFFF;
  uint32_t flags = header & 0xFF000000;
  if (flags == 0x80000000) {
    size_t have = size - MDB_MEMO_OVERHEAD;
    if (length > have) return false;
    out.assign(field + MDB_MEMO_OVERHEAD, field + MDB_MEMO_OVERHEAD + length);
    return true;
  }
  int pgRow = static_cast<int>(mdb_get_int32(const_cast<unsigned char*>(field), 4));
  void* buf = nullptr;
  int start = 0;
  size_t len = 0;
  if (flags == 0x40000000) {
    if (mdb_find_pg_row(mdb, pgRow, &buf, &start, &len) != 0 || len < length) return false;
    const unsigned char* row = static_cast<const unsigned char*>(buf) + start;
    out.assign(row, row + length);
    return true;
  }
  if (flags != 0) return false;
  // A chain of rows, each starting with the pointer to the next.
  out.clear();
  for (int hops = 0; pgRow != 0; ++hops) {
    // The hop limit ends a chain that loops through rows of just four bytes: those add no data, so
    // the length test below would not stop it.
    if (hops > 1 << 20 || mdb_find_pg_row(mdb, pgRow, &buf, &start, &len) != 0 || len < 4) return false;
    const unsigned char* row = static_cast<const unsigned char*>(buf) + start;
    // Tested before the copy, so a damaged chain cannot grow the buffer beyond the stated length,
    // which is under 16 MB.
    if (out.size() + (len - 4) > length) return false;
    out.insert(out.end(), row + 4, row + len);
    pgRow = static_cast<int>(mdb_get_int32(const_cast<unsigned char*>(row), 0));
  }
  return out.size() == length;
}

void PutText(CWireWriter& out, const std::u16string& text) {
  PutCell(out, VT_BSTR, text.data(), text.size() * sizeof(char16_t));
}

// false when the field's bytes are not what its column says they are.
bool PutField(CWireWriter& out, MdbHandle* mdb, MdbColumn* col, const MdbField& field) {
  unsigned char* pg = mdb->pg_buf;
  // Has to come before the null test: for this type a set null flag means false, which would
  // otherwise be sent as VT_NULL.
  if (col->col_type == MDB_BOOL) {
    int16_t value = field.is_null ? 0 : -1;  // the null bit holds the value
    PutCell(out, VT_BOOL, &value, sizeof value);
    return true;
  }
  if (field.is_null) {
    PutCell(out, VT_NULL, nullptr, 0);
    return true;
  }
  // The field must lie within its page: with 4096-byte pages, start 4090 and size 10 would end at
  // 4100 and is refused. The sum is made in size_t, after the sign tests, so it cannot overflow an
  // int.
  if (field.siz < 0 || field.start < 0 || static_cast<size_t>(field.start) + static_cast<size_t>(field.siz) > static_cast<size_t>(mdb->fmt->pg_size)) {
    return false;
  }
  const unsigned char* p = pg + field.start;
  size_t size = static_cast<size_t>(field.siz);
  // A longer field passes too, but the fixed-size cases send just the n bytes, because ReadCell
  // accepts no other size.
  auto need = [&](size_t n) { return size >= n; };
  switch (col->col_type) {
    case MDB_BYTE:
      if (!need(1)) return false;
      PutCell(out, VT_UI1, p, 1);
      return true;
    case MDB_INT:
      if (!need(2)) return false;
      PutCell(out, VT_I2, p, 2);
      return true;
    case MDB_LONGINT:
    case MDB_COMPLEX:
      if (!need(4)) return false;
      PutCell(out, VT_I4, p, 4);
      return true;
    case MDB_MONEY:
      if (!need(8)) return false;
      PutCell(out, VT_CY, p, 8);
      return true;
    case MDB_FLOAT:
      if (!need(4)) return false;
      PutCell(out, VT_R4, p, 4);
      return true;
    case MDB_DOUBLE:
      if (!need(8)) return false;
      PutCell(out, VT_R8, p, 8);
      return true;
    case MDB_DATETIME:
      if (!need(8)) return false;
      PutCell(out, VT_DATE, p, 8);
      return true;
    case MDB_TEXT:
      PutText(out, IS_JET3(mdb) ? Jet3Text(mdb, p, size) : Jet4Text(p, size));
      return true;
    case MDB_MEMO: {
      std::vector<unsigned char> bytes;
      if (!LongValue(mdb, p, size, bytes)) return false;
      PutText(out, IS_JET3(mdb) ? Jet3Text(mdb, bytes.data(), bytes.size()) : Jet4Text(bytes.data(), bytes.size()));
      return true;
    }
    case MDB_OLE: {
      std::vector<unsigned char> bytes;
      if (!LongValue(mdb, p, size, bytes)) return false;
      PutCell(out, VT_ARRAY | VT_UI1, bytes.data(), bytes.size());
      return true;
    }
    case MDB_BINARY:
      PutCell(out, VT_ARRAY | VT_UI1, p, size);
      return true;
    case MDB_REPID: {
      if (!need(16)) return false;
      char buffer[40];
      // The first three groups are stored as little-endian numbers, the last eight bytes in
      // printing order. The masks hold the two-byte groups to four digits; the 38 characters and
      // the NUL fit the buffer.
      std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                    static_cast<unsigned>(mdb_get_int32(const_cast<unsigned char*>(p), 0)),
                    mdb_get_int16(const_cast<unsigned char*>(p), 4) & 0xFFFF,
                    mdb_get_int16(const_cast<unsigned char*>(p), 6) & 0xFFFF, p[8], p[9], p[10], p[11],
                    p[12], p[13], p[14], p[15]);
      PutText(out, std::u16string(buffer, buffer + std::strlen(buffer)));
      return true;
    }
    case MDB_NUMERIC: {
      // Sign byte, then four little-endian words, the most significant first.
      // libmdb's names are swapped: col_prec holds the scale.
      if (!need(17)) return false;
      uint32_t w[4];
      for (int i = 0; i < 4; ++i) w[i] = static_cast<uint32_t>(mdb_get_int32(const_cast<unsigned char*>(p), 1 + 4 * i));
      // DECIMAL has room for 96 bits and a scale of at most 28, so the top word must be zero.
      // Words 0, 0, 0, 12345 with scale 2 make 123.45.
      if (w[0] != 0 || col->col_prec < 0 || col->col_prec > 28) return false;
      DECIMAL d{};
      d.scale = static_cast<BYTE>(col->col_prec);
      d.sign = (p[0] & 0x80) != 0 ? DECIMAL_NEG : 0;
      d.Hi32 = w[1];
      d.Mid32 = w[2];
      d.Lo32 = w[3];
      PutCell(out, VT_DECIMAL, &d, sizeof d);
      return true;
    }
    // A column type without a case here gives an empty cell and does not fail the query.
    default:
      PutCell(out, VT_EMPTY, nullptr, 0);
      return true;
  }
}

MdbColumn* FindColumn(MdbTableDef* table, const char* name) {
  for (unsigned int i = 0; i < table->num_cols; ++i) {
    MdbColumn* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
    if (g_ascii_strcasecmp(col->name, name) == 0) return col;
  }
  return nullptr;
}

// Exit codes: 0 every row sent, 2 not readable.
[[noreturn]] void RunChild(int fd, const std::string& path, const std::string& statement) {
  int devnull = open("/dev/null", O_RDWR);
  if (devnull >= 0) {
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
  }
  // An empty part in MDBPATH makes libmdb search forever.
  unsetenv("MDBPATH");
  unsetenv("MDBICONV");
  alarm(600);  // a last guard should the parent vanish

  CWireWriter out(fd);
  MdbSQL* sql = mdb_sql_init();
  if (sql == nullptr || mdb_sql_open(sql, const_cast<char*>(path.c_str())) == nullptr) _exit(2);
  MdbHandle* mdb = sql->mdb;
  if (mdb_read_catalog(mdb, MDB_ANY) == nullptr || mdb_sql_run_query(sql, statement.c_str()) == nullptr ||
      mdb_sql_has_error(sql) || sql->cur_table == nullptr) {
    _exit(2);
  }
  MdbTableDef* table = sql->cur_table;
  std::vector<MdbColumn*> selected;
  out.Byte(kColumns);
  out.U32(sql->num_columns);
  for (unsigned int i = 0; i < sql->num_columns; ++i) {
    MdbSQLColumn* sqlcol = static_cast<MdbSQLColumn*>(g_ptr_array_index(sql->columns, i));
    // Looked up without regard to ASCII case, so the name sent is the table's spelling and not the
    // statement's.
    MdbColumn* col = FindColumn(table, sqlcol->name);
    if (col == nullptr) _exit(2);
    selected.push_back(col);
    size_t n = std::strlen(col->name);
    out.U32(static_cast<uint32_t>(n));
    out.Raw(col->name, n);
  }
  std::vector<MdbField> fields(MDB_MAX_COLS);
  unsigned long count = 0;
  bool sound = true;
  while (sound && mdb_sql_fetch_row(sql, table)) {
    int start = 0;
    size_t len = 0;
    // The row just fetched is located again at cur_row - 1 to get at its raw bytes; a cur_row of 0
    // would give -1. The column count is tested before mdb_crack_row fills the array, which has
    // MDB_MAX_COLS places. The mask strips the flag bits above the 13-bit offset.
    if (table->cur_row == 0 || mdb_find_row(mdb, static_cast<int>(table->cur_row) - 1, &start, &len) != 0 ||
        table->num_cols > MDB_MAX_COLS ||
        mdb_crack_row(table, start & 0x1FFF, len, fields.data()) < 0) {
      sound = false;
      break;
    }
    out.Byte(kRow);
    for (MdbColumn* col : selected) {
      unsigned int index = 0;
      while (index < table->num_cols && g_ptr_array_index(table->columns, index) != col) ++index;
      // A row broken off here still makes Decode fail: only the two bytes 'E' 0 follow, and the
      // next cell would need at least six.
      if (!PutField(out, mdb, col, fields[index])) {
        sound = false;
        break;
      }
    }
    ++count;
  }
  // A damaged or cut file gives fewer rows than the table says it holds.
  if (count != table->num_rows) sound = false;
  out.Byte(kEnd);
  // Damage found while reading rows is reported by this byte; the exit code is still 0.
  out.Byte(sound ? 1 : 0);
  out.Flush();
  _exit(0);
}

// ---- parent side ------------------------------------------------------------

class CWireReader {
 public:
  // Keeps a reference, so the data must outlive the reader and stay unchanged while it is used.
  explicit CWireReader(const std::vector<char>& data) : m_data(data) {}
  bool Byte(char& b) { return Raw(&b, 1); }
  bool U16(uint16_t& v) { return Raw(&v, 2); }
  bool U32(uint32_t& v) { return Raw(&v, 4); }
  bool Raw(void* out, size_t size) {
    // m_pos never passes the end, so this subtraction cannot wrap, as m_pos + size might. With 10
    // bytes and m_pos at 8, asking for 4 fails because only 2 are left.
    if (m_data.size() - m_pos < size) return false;
    std::memcpy(out, m_data.data() + m_pos, size);
    m_pos += size;
    return true;
  }
  const char* Take(size_t size) {
    if (m_data.size() - m_pos < size) return nullptr;
    const char* p = m_data.data() + m_pos;
    m_pos += size;
    return p;
  }

 private:
  const std::vector<char>& m_data;
  size_t m_pos = 0;
};

// Checks each size against its type before copying. memcpy is used because a value may start at
// any address in the received bytes.
bool ReadCell(CWireReader& in, MdbCell& cell) {
  uint16_t vt = 0;
  uint32_t size = 0;
  if (!in.U16(vt) || !in.U32(size)) return false;
  const char* p = in.Take(size);
  if (p == nullptr) return false;
  cell.vt = vt;
  auto fixed = [&](size_t n) { return size == n; };
  switch (vt) {
    case VT_NULL:
    case VT_EMPTY:
      return size == 0;
    case VT_BOOL: {
      int16_t v;
      if (!fixed(2)) return false;
      std::memcpy(&v, p, 2);
      cell.integer = v;
      return true;
    }
    case VT_UI1:
      if (!fixed(1)) return false;
      cell.integer = static_cast<unsigned char>(p[0]);
      return true;
    case VT_I2: {
      int16_t v;
      if (!fixed(2)) return false;
      std::memcpy(&v, p, 2);
      cell.integer = v;
      return true;
    }
    case VT_I4: {
      int32_t v;
      if (!fixed(4)) return false;
      std::memcpy(&v, p, 4);
      cell.integer = v;
      return true;
    }
    // Currency stays an integer in ten-thousandths: 12.5 arrives as 125000.
    case VT_CY: {
      int64_t v;
      if (!fixed(8)) return false;
      std::memcpy(&v, p, 8);
      cell.integer = v;
      return true;
    }
    case VT_R4: {
      float v;
      if (!fixed(4)) return false;
      std::memcpy(&v, p, 4);
      cell.real = v;
      return true;
    }
    case VT_R8:
    case VT_DATE:
      if (!fixed(8)) return false;
      std::memcpy(&cell.real, p, 8);
      return true;
    case VT_BSTR:
      if (size % 2 != 0) return false;
      cell.text.resize(size / 2);
      std::memcpy(&cell.text[0], p, size);
      return true;
    case VT_ARRAY | VT_UI1:
      cell.bytes.assign(p, p + size);
      return true;
    case VT_DECIMAL:
      if (!fixed(sizeof(DECIMAL))) return false;
      std::memcpy(&cell.decimal, p, sizeof(DECIMAL));
      return true;
    default:
      return false;
  }
}

// May leave columns and rows in result when it returns false; RunMdbQuery clears them.
bool Decode(const std::vector<char>& data, MdbResult& result) {
  CWireReader in(data);
  char tag = 0;
  uint32_t count = 0;
  if (!in.Byte(tag) || tag != kColumns || !in.U32(count) || count > MDB_MAX_COLS) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t n = 0;
    const char* name = nullptr;
    if (!in.U32(n) || (name = in.Take(n)) == nullptr) return false;
    result.columns.emplace_back(name, n);
  }
  for (;;) {
    if (!in.Byte(tag)) return false;
    if (tag == kEnd) {
      char sound = 0;
      return in.Byte(sound) && sound == 1;
    }
    if (tag != kRow) return false;
    std::vector<MdbCell> row(count);
    for (MdbCell& cell : row) {
      if (!ReadCell(in, cell)) return false;
    }
    result.rows.push_back(std::move(row));
  }
}

// Owns one descriptor. Copying is barred because a second close could hit a descriptor number that
// has since been given out again.
class CFd {
 public:
  explicit CFd(int fd = -1) : m_fd(fd) {}
  ~CFd() { Reset(); }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  int Get() const { return m_fd; }
  void Reset() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd;
};

// The reader's process: stopped and reaped however the parent leaves, so an
// exception while its rows come in leaves no zombie behind.
class CChildProcess {
 public:
  explicit CChildProcess(pid_t pid) : m_pid(pid) {}
  ~CChildProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      Wait();
    }
  }
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;
  // Only for use before Wait, which sets m_pid to -1: kill with -1 signals every process the
  // caller may signal. The destructor tests m_pid for the same reason.
  void Kill() { kill(m_pid, SIGKILL); }
  int Wait() {
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return status;
  }

 private:
  pid_t m_pid;
};

}  // namespace

// Raised to at least 1 because poll takes a negative timeout as no limit.
void SetMdbQueryTimeLimit(int milliseconds) { g_timeLimitMs.store(milliseconds > 0 ? milliseconds : 1); }

HRESULT RunMdbQuery(const std::string& path, const std::string& statement, MdbResult& result) {
  result = MdbResult();
  int fds[2];
  // Close-on-exec keeps a program started meanwhile by another thread from inheriting the write
  // end and holding the pipe open.
  if (pipe2(fds, O_CLOEXEC) != 0) return kFailed;
  CFd readEnd(fds[0]);
  CFd writeEnd(fds[1]);
  pid_t pid = fork();
  if (pid < 0) return kFailed;
  if (pid == 0) {
    close(fds[0]);
    RunChild(fds[1], path, statement);
  }
  CChildProcess child(pid);
  // The parent's copy of the write end has to go, or read would never report the end of the data.
  writeEnd.Reset();

  std::vector<char> data;
  bool timedOut = false;
  char buffer[65536];
  const int limit = g_timeLimitMs.load();
  for (;;) {
    pollfd pfd = {readEnd.Get(), POLLIN, 0};
    // The limit starts anew with each wait, so a long query that keeps sending is not stopped. A
    // poll error other than EINTR is handled like a timeout.
    int ready = poll(&pfd, 1, limit);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timedOut = true;
      break;
    }
    ssize_t n = read(readEnd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.insert(data.end(), buffer, buffer + n);
  }
  // Killing comes first, since Wait would block on a child that is stuck.
  if (timedOut) child.Kill();
  // Waiting is left until the pipe is drained: a child blocked on a full pipe could not exit.
  const int status = child.Wait();
  if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !Decode(data, result)) {
    result = MdbResult();
    return kFailed;
  }
  return S_OK;
}
