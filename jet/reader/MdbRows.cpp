/*
 * Checks the reader's answer once and then serves cells straight from its bytes. Parse walks the
 * data from the column names through the tagged rows to the end mark, and notes in m_cells the
 * offset at which each cell's header starts. CellValue later follows such an offset and loads the
 * value without further checks, so it relies on what Parse has let through. m_data must stay
 * unchanged as long as m_cells points into it.
 */
#include "MdbRows.h"

#include <cstring>
#include <limits>

#include "AsciiCase.h"
#include "RowWire.h"

namespace {

// More columns than a Jet table can have is not an answer.
constexpr uint32_t kMaxColumns = 256;
constexpr size_t kCellHeader = 6;  // vt, then the size

// Holds a reference, so the data must outlive the reader. A read that does not fit fails without
// moving m_pos, which therefore never passes the end.
class CWireReader {
 public:
  explicit CWireReader(const std::vector<char>& data) : m_data(data) {}
  size_t Position() const { return m_pos; }
  bool Byte(char& b) { return Raw(&b, 1); }
  bool U16(uint16_t& v) { return Raw(&v, 2); }
  bool U32(uint32_t& v) { return Raw(&v, 4); }
  bool Raw(void* out, size_t size) {
    // Compares with what is left and not with m_pos + size, which could overflow: at 98 of 100
    // bytes, a read of 4 finds 2 and fails.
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

// Whether a cell of type vt may hold size bytes.
bool SizeFits(uint16_t vt, uint32_t size) {
  // CellValue loads by type alone, so a size let through wrongly here would make it read past the
  // cell. A type without a case is refused.
  switch (vt) {
    case VT_NULL:
    case VT_EMPTY: return size == 0;
    case VT_UI1: return size == 1;
    case VT_BOOL:
    case VT_I2: return size == 2;
    case VT_I4:
    case VT_R4: return size == 4;
    case VT_CY:
    case VT_R8:
    case VT_DATE: return size == 8;
    case VT_BSTR: return size % 2 == 0;
    case VT_ARRAY | VT_UI1: return true;
    case VT_DECIMAL: return size == sizeof(DECIMAL);
    default: return false;
  }
}

template <typename T>
T Load(const char* p) {
  // Cells start at any offset, so the value is copied out; reading through a cast pointer could be
  // misaligned.
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

std::u16string Wide(const std::string& utf8) {
  std::u16string out;
  int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (units > 0) {
    out.resize(static_cast<size_t>(units));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), reinterpret_cast<LPWSTR>(&out[0]),
                        units);
  }
  return out;
}

}  // namespace

void CMdbRows::Clear() {
  m_data.clear();
  m_columns.clear();
  m_wideColumns.clear();
  m_cells.clear();
}

bool CMdbRows::Parse(std::vector<char> data) {
  Clear();
  // m_cells keeps offsets in 32 bits.
  if (data.size() > std::numeric_limits<uint32_t>::max()) return false;
  CWireReader in(data);
  char tag = 0;
  uint32_t count = 0;
  if (!in.Byte(tag) || tag != kWireColumns || !in.U32(count) || count > kMaxColumns) return false;
  std::vector<std::string> columns;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t n = 0;
    const char* name = nullptr;
    if (!in.U32(n) || (name = in.Take(n)) == nullptr) return false;
    columns.emplace_back(name, n);
  }
  std::vector<uint32_t> cells;
  for (;;) {
    if (!in.Byte(tag)) return false;
    if (tag == kWireEnd) {
      char sound = 0;
      if (!in.Byte(sound) || sound != 1) return false;
      break;
    }
    if (tag != kWireRow) return false;
    for (uint32_t c = 0; c < count; ++c) {
      const size_t at = in.Position();
      uint16_t vt = 0;
      uint32_t size = 0;
      // The size is held against the type before the bytes are skipped; one bad cell refuses the
      // whole answer.
      if (!in.U16(vt) || !in.U32(size) || !SizeFits(vt, size) || in.Take(size) == nullptr) return false;
      cells.push_back(static_cast<uint32_t>(at));
    }
  }
  // The members are filled only now, after the end mark, so an answer refused above leaves the
  // object as empty as Clear made it.
  m_data = std::move(data);
  m_columns = std::move(columns);
  for (const std::string& name : m_columns) m_wideColumns.push_back(Wide(name));
  m_cells = std::move(cells);
  return true;
}

// When two columns share a name, the first one wins.
size_t CMdbRows::FindColumn(const OLECHAR* name, size_t length) const {
  for (size_t i = 0; i < m_wideColumns.size(); ++i) {
    const std::u16string& column = m_wideColumns[i];
    if (SameAsciiCaseless(column, std::u16string_view(name, length))) return i;
  }
  return m_wideColumns.size();
}

HRESULT CMdbRows::CellValue(size_t row, size_t column, VARIANT* out) const {
  VariantInit(out);
  // Cells lie row by row: with 3 columns, row 2 and column 1 give m_cells[7]. The caller must keep
  // both in range.
  const char* cell = m_data.data() + m_cells[row * m_columns.size() + column];
  const uint16_t vt = Load<uint16_t>(cell);
  const uint32_t size = Load<uint32_t>(cell + 2);
  const char* p = cell + kCellHeader;
  switch (vt) {
    case VT_BOOL: out->boolVal = Load<int16_t>(p) != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_UI1: out->bVal = static_cast<BYTE>(p[0]); break;
    case VT_I2: out->iVal = Load<int16_t>(p); break;
    case VT_I4: out->lVal = Load<int32_t>(p); break;
    case VT_CY: out->cyVal.int64 = Load<int64_t>(p); break;
    case VT_R4: out->fltVal = Load<float>(p); break;
    case VT_R8: out->dblVal = Load<double>(p); break;
    case VT_DATE: out->date = Load<double>(p); break;
    case VT_BSTR: {
      // The size counts bytes and the BSTR counts 16-bit units, so 10 bytes make 5. The caller
      // owns the string and frees it with VariantClear.
      BSTR text = SysAllocStringLen(nullptr, size / 2);
      if (text == nullptr) return E_OUTOFMEMORY;
      std::memcpy(text, p, size);
      out->bstrVal = text;
      break;
    }
    case VT_ARRAY | VT_UI1: {
      SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, size);
      if (array == nullptr) return E_OUTOFMEMORY;
      // A value of no bytes still gives an array, an empty one.
      if (size > 0) std::memcpy(array->pvData, p, size);
      out->parray = array;
      break;
    }
    case VT_DECIMAL: out->decVal = Load<DECIMAL>(p); break;  // overlays the tag, which is set below
    default: break;
  }
  // Set last, so that a failed allocation above leaves out as the empty VARIANT that VariantInit
  // made.
  out->vt = vt;
  return S_OK;
}
