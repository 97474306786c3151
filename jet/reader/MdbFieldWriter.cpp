#include "MdbFieldWriter.h"

#include <cstdio>
#include <cstring>

#include "JetFormat.h"
#include "JetText.h"

namespace {

// glib reads the UTF-8 up to its terminating zero and gives null for text it cannot convert, which
// comes back as an empty string.
std::u16string Jet3Text(MdbHandle* mdb, const unsigned char* p, size_t size) {
  std::vector<char> utf8(size * 4 + 16);
  mdb_unicode2ascii(mdb, reinterpret_cast<const char*>(p), size, utf8.data(), utf8.size());
  glong count = 0;
  gunichar2* units = g_utf8_to_utf16(utf8.data(), -1, nullptr, &count, nullptr);
  std::u16string text;
  if (units != nullptr) text.assign(reinterpret_cast<char16_t*>(units), static_cast<size_t>(count));
  g_free(units);
  return text;
}

// The bytes of a memo or OLE value. false when its pointers lead nowhere.
bool LongValue(MdbHandle* mdb, const unsigned char* field, size_t size, std::vector<unsigned char>& out) {
  if (size < MDB_MEMO_OVERHEAD) return size == 0;
  uint32_t header = static_cast<uint32_t>(mdb_get_int32(const_cast<unsigned char*>(field), 0));
  size_t length = header & kJetMaxLongValue;
  uint32_t flags = header & ~kJetMaxLongValue;
  if (flags == kJetLongValueInline) {
    size_t have = size - MDB_MEMO_OVERHEAD;
    if (length > have) return false;
    out.assign(field + MDB_MEMO_OVERHEAD, field + MDB_MEMO_OVERHEAD + length);
    return true;
  }
  int pgRow = static_cast<int>(mdb_get_int32(const_cast<unsigned char*>(field), 4));
  void* buf = nullptr;
  int start = 0;
  size_t len = 0;
  if (flags == kJetLongValueOneRow) {
    if (mdb_find_pg_row(mdb, pgRow, &buf, &start, &len) != 0 || len < length) return false;
    const unsigned char* row = static_cast<const unsigned char*>(buf) + start;
    out.assign(row, row + length);
    return true;
  }
  if (flags != kJetLongValueChain) return false;
  // A chain of rows, each starting with the pointer to the next.
  out.clear();
  for (int hops = 0; pgRow != 0; ++hops) {
    if (hops > 1 << 20 || mdb_find_pg_row(mdb, pgRow, &buf, &start, &len) != 0 || len < 4) return false;
    const unsigned char* row = static_cast<const unsigned char*>(buf) + start;
    if (out.size() + (len - 4) > length) return false;
    out.insert(out.end(), row + 4, row + len);
    pgRow = static_cast<int>(mdb_get_int32(const_cast<unsigned char*>(row), 0));
  }
  return out.size() == length;
}

}  // namespace

CMdbFieldWriter::CMdbFieldWriter(CRowWireWriter& out, MdbHandle* mdb) : m_out(out), m_mdb(mdb) {}

void CMdbFieldWriter::Text(const unsigned char* p, size_t size) {
  if (IS_JET3(m_mdb)) {
    // In the file's code page, which libmdb knows.
    m_text = Jet3Text(m_mdb, p, size);
  } else if (size < 2 || p[0] != kJetCompressedText[0] || p[1] != kJetCompressedText[1]) {
    // Plain Jet 4 text is already what the wire carries.
    m_out.Cell(VT_BSTR, p, size & ~size_t(1));
    return;
  } else {
    DecodeJetText(p, size, m_text);
  }
  m_out.Cell(VT_BSTR, m_text.data(), m_text.size() * sizeof(char16_t));
}

bool CMdbFieldWriter::Write(MdbColumn* col, const MdbField& field) {
  CRowWireWriter& out = m_out;
  MdbHandle* mdb = m_mdb;
  unsigned char* pg = mdb->pg_buf;
  if (col->col_type == MDB_BOOL) {
    int16_t value = field.is_null ? 0 : -1;  // the null bit holds the value
    out.Cell(VT_BOOL, &value, sizeof value);
    return true;
  }
  if (field.is_null) {
    out.Cell(VT_NULL, nullptr, 0);
    return true;
  }
  if (field.siz < 0 || field.start < 0 || static_cast<size_t>(field.start) + static_cast<size_t>(field.siz) > static_cast<size_t>(mdb->fmt->pg_size)) {
    return false;
  }
  const unsigned char* p = pg + field.start;
  size_t size = static_cast<size_t>(field.siz);
  auto need = [&](size_t n) { return size >= n; };
  switch (col->col_type) {
    case MDB_BYTE:
      if (!need(1)) return false;
      out.Cell(VT_UI1, p, 1);
      return true;
    case MDB_INT:
      if (!need(2)) return false;
      out.Cell(VT_I2, p, 2);
      return true;
    case MDB_LONGINT:
    case MDB_COMPLEX:
      if (!need(4)) return false;
      out.Cell(VT_I4, p, 4);
      return true;
    case MDB_MONEY:
      if (!need(8)) return false;
      out.Cell(VT_CY, p, 8);
      return true;
    case MDB_FLOAT:
      if (!need(4)) return false;
      out.Cell(VT_R4, p, 4);
      return true;
    case MDB_DOUBLE:
      if (!need(8)) return false;
      out.Cell(VT_R8, p, 8);
      return true;
    case MDB_DATETIME:
      if (!need(8)) return false;
      out.Cell(VT_DATE, p, 8);
      return true;
    case MDB_TEXT:
      Text(p, size);
      return true;
    case MDB_MEMO:
      if (!LongValue(mdb, p, size, m_long)) return false;
      Text(m_long.data(), m_long.size());
      return true;
    case MDB_OLE:
      if (!LongValue(mdb, p, size, m_long)) return false;
      out.Cell(VT_ARRAY | VT_UI1, m_long.data(), m_long.size());
      return true;
    case MDB_BINARY:
      out.Cell(VT_ARRAY | VT_UI1, p, size);
      return true;
    case MDB_REPID: {
      if (!need(16)) return false;
      char buffer[40];
      std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                    static_cast<unsigned>(mdb_get_int32(const_cast<unsigned char*>(p), 0)),
                    mdb_get_int16(const_cast<unsigned char*>(p), 4) & 0xFFFF,
                    mdb_get_int16(const_cast<unsigned char*>(p), 6) & 0xFFFF, p[8], p[9], p[10], p[11],
                    p[12], p[13], p[14], p[15]);
      m_text.assign(buffer, buffer + std::strlen(buffer));
      out.Cell(VT_BSTR, m_text.data(), m_text.size() * sizeof(char16_t));
      return true;
    }
    case MDB_NUMERIC: {
      // Sign byte, then four little-endian words, the most significant first.
      // libmdb's names are swapped: col_prec holds the scale.
      if (!need(kJetNumericSize)) return false;
      uint32_t w[4];
      for (int i = 0; i < 4; ++i) w[i] = static_cast<uint32_t>(mdb_get_int32(const_cast<unsigned char*>(p), 1 + 4 * i));
      if (w[0] != 0 || col->col_prec < 0 || col->col_prec > 28) return false;
      DECIMAL d{};
      d.scale = static_cast<BYTE>(col->col_prec);
      d.sign = (p[0] & kJetNumericNegative) != 0 ? DECIMAL_NEG : 0;
      d.Hi32 = w[1];
      d.Mid32 = w[2];
      d.Lo32 = w[3];
      out.Cell(VT_DECIMAL, &d, sizeof d);
      return true;
    }
    default:
      out.Cell(VT_EMPTY, nullptr, 0);
      return true;
  }
}
