/*
 * Turns the bytes collected from the reader into an MdbResult, and drains the writer's buffer into
 * the pipe. DecodeRowWire walks one CWireReader through the columns, the rows and the end mark,
 * and hands each cell to ReadCell. A length that runs past the data or does not suit its type ends
 * decoding with false, and result may then be partly filled.
 */
#include "RowWire.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "MdbRowSource.h"

namespace {

// More columns than a Jet table can have is not an answer.
constexpr uint32_t kMaxColumns = 256;

// A cursor over data it does not own, so the vector must outlive it and stay unchanged. m_pos
// never passes the end, which keeps the subtraction in the length checks from wrapping.
class CWireReader {
 public:
  explicit CWireReader(const std::vector<char>& data) : m_data(data) {}
  bool Byte(char& b) { return Raw(&b, 1); }
  bool U16(uint16_t& v) { return Raw(&v, 2); }
  bool U32(uint32_t& v) { return Raw(&v, 4); }
  bool Raw(void* out, size_t size) {
    if (m_data.size() - m_pos < size) return false;
    std::memcpy(out, m_data.data() + m_pos, size);
    m_pos += size;
    return true;
  }
  // Hands out a pointer into the data instead of a copy, after the length is checked, so a huge
  // claimed size allocates nothing.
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

// The length must match the type exactly: a VT_I4 cell of 8 bytes is refused, not cut.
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
      // Through unsigned char, so byte 0xFF is 255 and not -1.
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
      // Text comes in units of two bytes: 6 bytes make 3 units, and an odd size cannot be text.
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

}  // namespace

void CRowWireWriter::Raw(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  m_buffer.insert(m_buffer.end(), p, p + size);
  if (m_buffer.size() >= 65536) Flush();
}

void CRowWireWriter::Flush() {
  size_t done = 0;
  while (done < m_buffer.size()) {
    ssize_t n = write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(kReaderHostGone);
    done += static_cast<size_t>(n);
  }
  m_buffer.clear();
}

bool DecodeRowWire(const std::vector<char>& data, MdbResult& result) {
  CWireReader in(data);
  char tag = 0;
  uint32_t count = 0;
  if (!in.Byte(tag) || tag != kWireColumns || !in.U32(count) || count > kMaxColumns) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t n = 0;
    const char* name = nullptr;
    if (!in.U32(n) || (name = in.Take(n)) == nullptr) return false;
    result.columns.emplace_back(name, n);
  }
  for (;;) {
    if (!in.Byte(tag)) return false;
    if (tag == kWireEnd) {
      // Rows that decoded well still count for nothing unless the outcome byte is 1.
      char sound = 0;
      return in.Byte(sound) && sound == 1;
    }
    if (tag != kWireRow) return false;
    std::vector<MdbCell> row(count);
    for (MdbCell& cell : row) {
      if (!ReadCell(in, cell)) return false;
    }
    result.rows.push_back(std::move(row));
  }
}
