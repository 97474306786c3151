#include "MdbWriter.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "AsciiCase.h"
#include "AtomicFile.h"
#include "JetFormat.h"
#include "JetHeader.h"
#include "JetText.h"
#include "Utf8.h"

namespace {

constexpr size_t kPageSize = kJet4PageSize;
constexpr size_t kMaxRowBytes = kPageSize - kJetDataRowsAt - 2;
constexpr size_t kMaxInlineLongValue = 256;
constexpr size_t kMaxChainChunk = kMaxRowBytes - 4;
constexpr unsigned kMaxMemoCompressedUnits = 1024;
constexpr size_t kMapBitmapBytes = 64;                 // a type 0 usage map covers 512 pages
constexpr size_t kMapPagesPerRow = 17;                 // a type 1 usage map points to 17 map pages
constexpr unsigned kMaxNameLength = 64;

struct BuildError {
  std::string message;
};

[[noreturn]] void Fail(std::string message) { throw BuildError{std::move(message)}; }

unsigned Get16(const uint8_t* p) { return p[0] | p[1] << 8; }
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Append16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Append32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Append64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void AppendDouble(std::vector<uint8_t>& out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  Append64(out, bits);
}

bool IsFixed(EMdbType t) { return t != EMdbType::kText && t != EMdbType::kMemo && t != EMdbType::kOle; }

uint8_t TypeCode(EMdbType t) {
  switch (t) {
    case EMdbType::kBoolean: return kJetBoolean;
    case EMdbType::kByte: return kJetByte;
    case EMdbType::kInteger: return kJetInteger;
    case EMdbType::kLong: return kJetLong;
    case EMdbType::kCurrency: return kJetCurrency;
    case EMdbType::kSingle: return kJetSingle;
    case EMdbType::kDouble: return kJetDouble;
    case EMdbType::kDateTime: return kJetDateTime;
    case EMdbType::kText: return kJetText;
    case EMdbType::kOle: return kJetOle;
    case EMdbType::kMemo: return kJetMemo;
    case EMdbType::kNumeric: return kJetNumeric;
  }
  return 0;
}

// Bytes in the fixed area of a row (Yes/No lives in the null mask).
unsigned FixedBytes(EMdbType t) {
  switch (t) {
    case EMdbType::kBoolean: return 0;
    case EMdbType::kByte: return 1;
    case EMdbType::kInteger: return 2;
    case EMdbType::kLong: case EMdbType::kSingle: return 4;
    case EMdbType::kCurrency: case EMdbType::kDouble: case EMdbType::kDateTime: return 8;
    case EMdbType::kNumeric: return kJetNumericSize;
    default: return 0;
  }
}

// How a column sits in the table definition and in each row.
struct ColumnLayout {
  SMdbColumnDef column;
  std::u16string name;
  unsigned number = 0;       // its bit in the null mask
  unsigned varIndex = 0;     // variable columns only
  unsigned fixedOffset = 0;  // fixed columns only, after the column count
};

struct TableLayout {
  const CMdbTable* table = nullptr;
  std::string name;
  std::u16string name16;
  bool system = false;
  std::vector<ColumnLayout> columns;
  unsigned varCount = 0;
  unsigned fixedSize = 0;
  uint32_t tdefPage = 0;
  std::vector<uint32_t> tdefPages;
  std::vector<uint32_t> dataPages;
  uint32_t usageMap = 0;  // page << 8 | row
  uint32_t freeMap = 0;
  uint32_t rowCount = 0;
};

std::u16string CheckedName(const std::string& utf8, const std::string& what) {
  std::u16string name;
  std::string why;
  if (!Utf8ToUtf16(utf8, name, &why)) Fail(what + " is not valid UTF-8 (" + why + ")");
  if (name.empty()) Fail(what + " is empty");
  if (name.size() > kMaxNameLength)
    Fail(what + " \"" + utf8 + "\" is longer than " + std::to_string(kMaxNameLength) + " characters");
  if (name[0] == u' ') Fail(what + " \"" + utf8 + "\" starts with a space");
  for (char16_t u : name) {
    if (u < 0x20 || u == u'.' || u == u'!' || u == u'`' || u == u'[' || u == u']' || u == 0xFEFF ||
        (u >= 0xD800 && u <= 0xDFFF))
      Fail(what + " \"" + utf8 + "\" contains a character Access does not allow in names");
  }
  return name;
}

TableLayout LayOut(const CMdbTable& table, bool system) {
  TableLayout t;
  t.table = &table;
  t.name = table.name();
  t.system = system;
  t.name16 = CheckedName(table.name(), "table name");
  const std::string where = "table " + table.name();
  if (table.columns().empty()) Fail(where + " has no columns");
  if (table.columns().size() > 255) Fail(where + " has more than 255 columns");
  unsigned fixed = 0;
  for (const SMdbColumnDef& c : table.columns()) {
    ColumnLayout l;
    l.column = c;
    l.name = CheckedName(c.name, where + ": column name");
    for (const ColumnLayout& other : t.columns)
      if (SameAsciiCaseless(other.name, l.name)) Fail(where + " has two columns named " + c.name);
    if (c.type == EMdbType::kText && (c.textLength < 1 || c.textLength > 255))
      Fail(where + ", column " + c.name + ": a Text column holds 1 to 255 characters");
    if (c.type == EMdbType::kNumeric && (c.precision < 1 || c.precision > 28 || c.scale > c.precision))
      Fail(where + ", column " + c.name + ": Numeric precision must be 1 to 28 and scale at most the precision");
    l.number = static_cast<unsigned>(t.columns.size());
    if (IsFixed(c.type)) {
      l.fixedOffset = fixed;
      fixed += FixedBytes(c.type);
    } else {
      l.varIndex = t.varCount++;
    }
    t.columns.push_back(std::move(l));
  }
  t.fixedSize = fixed;
  return t;
}

// Pages of the file being built, and rows packed into data pages from the end.
class PageFile {
 public:
  uint32_t Allocate() {
    if (pageCount_ >= kJet4MaxPages) Fail("the database would exceed the 2 GB a Jet 4 file can hold");
    bytes_.resize(bytes_.size() + kPageSize, 0);
    return pageCount_++;
  }
  uint8_t* Page(uint32_t page) { return bytes_.data() + static_cast<size_t>(page) * kPageSize; }
  uint32_t pageCount() const { return pageCount_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

  uint32_t NewDataPage(uint32_t owner) {
    uint32_t page = Allocate();
    uint8_t* p = Page(page);
    p[0] = kJetDataPage;
    p[1] = kJetPageMark;
    Put16(p + kJetDataFreeAt, kPageSize - kJetDataRowsAt);
    Put32(p + kJetDataOwnerAt, owner);
    return page;
  }

  bool Fits(uint32_t page, size_t length) {
    uint8_t* p = Page(page);
    unsigned rows = Get16(p + kJetDataRowCountAt);
    unsigned free = Get16(p + kJetDataFreeAt);
    return rows < kJetMaxRowsPerPage && length + 2 <= free;
  }

  // Adds a row to a data page that has room; returns its page-row pointer.
  uint32_t AddRow(uint32_t page, const uint8_t* row, size_t length) {
    uint8_t* p = Page(page);
    unsigned rows = Get16(p + kJetDataRowCountAt);
    unsigned free = Get16(p + kJetDataFreeAt);
    size_t end = rows == 0 ? kPageSize : Get16(p + kJetDataRowsAt + 2 * (rows - 1));
    size_t start = end - length;
    std::memcpy(p + start, row, length);
    Put16(p + kJetDataRowsAt + 2 * rows, static_cast<uint32_t>(start));
    Put16(p + kJetDataRowCountAt, rows + 1);
    Put16(p + kJetDataFreeAt, static_cast<uint32_t>(free - length - 2));
    return page << 8 | rows;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t pageCount_ = 0;
};

// Appends rows of one owner, opening a new page whenever the current one is full.
class RowSink {
 public:
  RowSink(PageFile& file, uint32_t owner, std::vector<uint32_t>* pages) : file_(file), owner_(owner), pages_(pages) {}

  void Use(uint32_t page) {
    page_ = page;
    open_ = true;
  }

  uint32_t Add(const std::vector<uint8_t>& row) {
    if (!open_ || !file_.Fits(page_, row.size())) {
      page_ = file_.NewDataPage(owner_);
      open_ = true;
      if (pages_) pages_->push_back(page_);
    }
    return file_.AddRow(page_, row.data(), row.size());
  }

 private:
  PageFile& file_;
  uint32_t owner_;
  std::vector<uint32_t>* pages_;
  uint32_t page_ = 0;
  bool open_ = false;
};

class JetBuilder {
 public:
  JetBuilder(const std::deque<CMdbTable>& tables, double creationDate)
      : tables_(tables), creationDate_(creationDate), lval_(file_, kJetLongValueOwner, nullptr), maps_(file_, kJetNoOwner, nullptr) {}

  std::vector<uint8_t> Build() {
    CMdbTable catalog("MSysObjects", {SMdbColumnDef::Of("Id", EMdbType::kLong), SMdbColumnDef::Of("ParentId", EMdbType::kLong),
                                      SMdbColumnDef::Text("Name", 128), SMdbColumnDef::Of("Type", EMdbType::kInteger),
                                      SMdbColumnDef::Of("DateCreate", EMdbType::kDateTime),
                                      SMdbColumnDef::Of("DateUpdate", EMdbType::kDateTime),
                                      SMdbColumnDef::Of("Flags", EMdbType::kLong), SMdbColumnDef::Of("LvProp", EMdbType::kOle)});
    std::vector<TableLayout> layouts;
    layouts.push_back(LayOut(catalog, true));
    for (const CMdbTable& t : tables_) {
      TableLayout l = LayOut(t, false);
      for (const TableLayout& other : layouts)
        if (SameAsciiCaseless(other.name16, l.name16)) Fail("two tables are named " + t.name());
      if (l.name16.size() >= 4 && SameAsciiCaseless(std::u16string_view(l.name16).substr(0, 4), u"MSys"))
        Fail("table name " + t.name() + " is reserved: names starting with MSys belong to the system");
      layouts.push_back(std::move(l));
    }

    file_.Allocate();  // 0: the header
    maps_.Use(file_.NewDataPage(kJetNoOwner));  // 1: usage maps, owned by no table
    for (TableLayout& t : layouts) {
      size_t pages = TdefPagesNeeded(t);
      for (size_t i = 0; i < pages; ++i) t.tdefPages.push_back(file_.Allocate());
      t.tdefPage = t.tdefPages[0];
    }
    // The catalog's definition page is 2 by convention; it was laid out first.
    for (size_t i = 1; i < layouts.size(); ++i) WriteRows(layouts[i], layouts[i].table->rows());

    std::vector<std::vector<CMdbValue>> entries;
    auto entry = [&](uint32_t id, uint32_t parent, const std::string& name, int type, uint32_t flags) {
      entries.push_back({CMdbValue::Integer(static_cast<int32_t>(id)), CMdbValue::Integer(static_cast<int32_t>(parent)),
                         CMdbValue::Text(name), CMdbValue::Integer(type), CMdbValue::DateTime(creationDate_),
                         CMdbValue::DateTime(creationDate_), CMdbValue::Integer(static_cast<int32_t>(flags)),
                         CMdbValue::Null()});
    };
    entry(kJetTablesContainerId, kJetTablesContainerParentId, "Tables", kJetContainerObject, kJetSystemObject);
    for (const TableLayout& t : layouts)
      entry(t.tdefPage, kJetTablesContainerId, t.name, kJetTableObject, t.system ? kJetSystemObject : 0);
    WriteRows(layouts[0], entries);

    for (TableLayout& t : layouts) WriteUsageMaps(t);
    for (const TableLayout& t : layouts) WriteTdef(t);
    WriteHeader();
    return std::move(file_.bytes());
  }

 private:
  static size_t TdefBytes(const TableLayout& t) {
    size_t n = kJetTdefHeaderSize + kJetColumnEntrySize * t.columns.size() + 2;
    for (const ColumnLayout& c : t.columns) n += 2 + 2 * c.name.size();
    return n;
  }
  static size_t TdefPagesNeeded(const TableLayout& t) {
    size_t n = TdefBytes(t);
    if (n <= kPageSize) return 1;
    const size_t more = kPageSize - kJetTdefPageHeaderSize;
    return 1 + (n - kPageSize + more - 1) / more;
  }

  void WriteRows(TableLayout& t, const std::vector<std::vector<CMdbValue>>& rows) {
    if (rows.size() > std::numeric_limits<int32_t>::max()) Fail("table " + t.name + " has too many rows");
    RowSink sink(file_, t.tdefPage, &t.dataPages);
    for (size_t r = 0; r < rows.size(); ++r) {
      EncodeRow(t, rows[r], r + 1);
      sink.Add(row_);
    }
    t.rowCount = static_cast<uint32_t>(rows.size());
  }

  [[noreturn]] static void FailAt(const TableLayout& t, size_t row, const ColumnLayout* c, const std::string& what) {
    std::string where = "table " + t.name + ", row " + std::to_string(row);
    if (c) where += ", column " + c->column.name;
    Fail(where + ": " + what);
  }

  // The stored bytes of a Text or Memo value.
  void TextBytes(const TableLayout& t, size_t row, const ColumnLayout& c, const CMdbValue& v,
                 std::vector<uint8_t>& out) {
    std::string why;
    if (!Utf8ToUtf16(v.text(), text16_, &why)) FailAt(t, row, &c, "text is not valid UTF-8 (" + why + ")");
    if (const char* problem = JetTextProblem(text16_)) FailAt(t, row, &c, std::string("text ") + problem);
    if (c.column.type == EMdbType::kText && text16_.size() > c.column.textLength)
      FailAt(t, row, &c, "text of " + std::to_string(text16_.size()) + " characters is longer than the column's " +
                             std::to_string(c.column.textLength));
    bool mayCompress = c.column.type == EMdbType::kText || text16_.size() <= kMaxMemoCompressedUnits;
    if (!AppendJetText(text16_, mayCompress, out))
      FailAt(t, row, &c, "text starts with U+FEFF and holds a character whose low byte is zero; no reader would "
                         "read it back");
  }

  static void CheckKind(const TableLayout& t, size_t row, const ColumnLayout& c, const CMdbValue& v,
                        CMdbValue::EKind want) {
    if (v.kind() != want)
      FailAt(t, row, &c, std::string("a ") + MdbValueKindName(v.kind()) + " value does not suit a " +
                             MdbTypeName(c.column.type) + " column");
  }

  void AppendNumeric(const TableLayout& t, size_t row, const ColumnLayout& c, const std::string& text,
                     std::vector<uint8_t>& out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::string whole, fraction;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') whole += text[i++];
    if (i < text.size() && text[i] == '.') {
      ++i;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') fraction += text[i++];
    }
    if (i != text.size() || (whole.empty() && fraction.empty()))
      FailAt(t, row, &c, "\"" + text + "\" is not a decimal number");
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (fraction.size() > c.column.scale)
      FailAt(t, row, &c, "\"" + text + "\" has more decimals than the column's scale " +
                             std::to_string(c.column.scale));
    size_t lead = whole.find_first_not_of('0');
    whole = lead == std::string::npos ? "" : whole.substr(lead);
    fraction.append(c.column.scale - fraction.size(), '0');
    if (whole.size() + fraction.size() > c.column.precision)
      FailAt(t, row, &c, "\"" + text + "\" has more digits than the column's precision " +
                             std::to_string(c.column.precision));
    unsigned __int128 n = 0;
    for (char d : whole + fraction) n = n * 10 + static_cast<unsigned>(d - '0');
    out.push_back(negative && n != 0 ? kJetNumericNegative : 0x00);
    for (int word = 3; word >= 0; --word) Append32(out, static_cast<uint32_t>(n >> (32 * word)));
  }

  void AppendFixed(const TableLayout& t, size_t row, const ColumnLayout& c, const CMdbValue& v,
                   std::vector<uint8_t>& out) {
    const EMdbType type = c.column.type;
    if (v.isNull()) {
      out.insert(out.end(), FixedBytes(type), 0);
      return;
    }
    switch (type) {
      case EMdbType::kBoolean:
        return;
      case EMdbType::kByte:
      case EMdbType::kInteger:
      case EMdbType::kLong: {
        CheckKind(t, row, c, v, CMdbValue::EKind::kInteger);
        int64_t lo = type == EMdbType::kByte ? 0 : type == EMdbType::kInteger ? -32768 : INT32_MIN;
        int64_t hi = type == EMdbType::kByte ? 255 : type == EMdbType::kInteger ? 32767 : INT32_MAX;
        if (v.integer() < lo || v.integer() > hi)
          FailAt(t, row, &c, std::to_string(v.integer()) + " is out of range for a " + MdbTypeName(type) + " column");
        uint32_t bits = static_cast<uint32_t>(v.integer());
        if (type == EMdbType::kByte) out.push_back(static_cast<uint8_t>(bits));
        else if (type == EMdbType::kInteger) Append16(out, bits);
        else Append32(out, bits);
        return;
      }
      case EMdbType::kCurrency:
        CheckKind(t, row, c, v, CMdbValue::EKind::kCurrency);
        Append64(out, static_cast<uint64_t>(v.integer()));
        return;
      case EMdbType::kSingle: {
        CheckKind(t, row, c, v, CMdbValue::EKind::kSingle);
        float f = v.single();
        if (!std::isfinite(f)) FailAt(t, row, &c, "Access holds no infinity or NaN");
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        Append32(out, bits);
        return;
      }
      case EMdbType::kDouble:
        CheckKind(t, row, c, v, CMdbValue::EKind::kDouble);
        if (!std::isfinite(v.real())) FailAt(t, row, &c, "Access holds no infinity or NaN");
        AppendDouble(out, v.real());
        return;
      case EMdbType::kDateTime: {
        CheckKind(t, row, c, v, CMdbValue::EKind::kDateTime);
        double d = v.real();
        if (!v.valid() || !std::isfinite(d) || d < -657434.0 || d >= 2958466.0)
          FailAt(t, row, &c, "the date is not a valid date between 100-01-01 and 9999-12-31");
        if (d < 0 && d != std::floor(d))
          FailAt(t, row, &c, "a time of day before 1899-12-30 is read differently by mdbtools and mdb-reader; "
                             "give the date alone");
        AppendDouble(out, d);
        return;
      }
      case EMdbType::kNumeric:
        CheckKind(t, row, c, v, CMdbValue::EKind::kNumeric);
        AppendNumeric(t, row, c, v.text(), out);
        return;
      default:
        return;
    }
  }

  // A long value's 12-byte header, followed by the value when it stays inline.
  void AppendLongValue(const std::vector<uint8_t>& data, bool inlineValue, std::vector<uint8_t>& out) {
    uint32_t length = static_cast<uint32_t>(data.size());
    if (inlineValue) {
      Append32(out, length | kJetLongValueInline);
      Append32(out, 0);
      Append32(out, 0);
      out.insert(out.end(), data.begin(), data.end());
    } else if (data.size() <= kMaxRowBytes) {
      uint32_t where = lval_.Add(data);
      Append32(out, length | kJetLongValueOneRow);
      Append32(out, where);
      Append32(out, 0);
    } else {
      // A chain, one chunk per page; each chunk starts with the pointer to the next.
      size_t chunks = (data.size() + kMaxChainChunk - 1) / kMaxChainChunk;
      std::vector<uint32_t> pages(chunks);
      for (uint32_t& p : pages) p = file_.NewDataPage(kJetLongValueOwner);
      for (size_t k = 0; k < chunks; ++k) {
        size_t from = k * kMaxChainChunk, to = std::min(data.size(), from + kMaxChainChunk);
        chunk_.clear();
        Append32(chunk_, k + 1 < chunks ? pages[k + 1] << 8 : 0);
        chunk_.insert(chunk_.end(), data.begin() + from, data.begin() + to);
        file_.AddRow(pages[k], chunk_.data(), chunk_.size());
      }
      Append32(out, length | kJetLongValueChain);
      Append32(out, pages[0] << 8);
      Append32(out, 0);
    }
  }

  void EncodeRow(const TableLayout& t, const std::vector<CMdbValue>& values, size_t row) {
    if (values.size() != t.columns.size())
      FailAt(t, row, nullptr, "has " + std::to_string(values.size()) + " values for " +
                                  std::to_string(t.columns.size()) + " columns");
    // Values of the variable columns first, as their stored bytes.
    if (varData_.size() < t.varCount) varData_.resize(t.varCount);
    for (const ColumnLayout& c : t.columns) {
      const CMdbValue& v = values[c.number];
      if (c.column.type == EMdbType::kBoolean) {
        if (v.isNull()) FailAt(t, row, &c, "a Yes/No column cannot hold NULL (its bit is its value)");
        CheckKind(t, row, c, v, CMdbValue::EKind::kBoolean);
      }
      if (IsFixed(c.column.type)) continue;
      std::vector<uint8_t>& data = varData_[c.varIndex];
      data.clear();
      if (v.isNull()) continue;
      if (c.column.type == EMdbType::kOle) {
        CheckKind(t, row, c, v, CMdbValue::EKind::kBinary);
        data = v.bytes();
      } else {
        CheckKind(t, row, c, v, CMdbValue::EKind::kText);
        TextBytes(t, row, c, v, data);
      }
      if (c.column.type != EMdbType::kText && data.size() > kJetMaxLongValue)
        FailAt(t, row, &c, "a long value holds at most " + std::to_string(kJetMaxLongValue) + " bytes");
    }

    const size_t maskBytes = (t.columns.size() + 7) / 8;
    auto rowSize = [&](bool longInline) {
      size_t n = 2 + t.fixedSize + maskBytes;
      if (t.varCount == 0) return n;
      n += 2 + 2 * t.varCount + 2;
      for (const ColumnLayout& c : t.columns) {
        if (IsFixed(c.column.type) || values[c.number].isNull()) continue;
        const std::vector<uint8_t>& data = varData_[c.varIndex];
        if (c.column.type == EMdbType::kText) n += data.size();
        else n += kJetLongValueHeaderSize + (longInline && data.size() <= kMaxInlineLongValue ? data.size() : 0);
      }
      return n;
    };
    bool longInline = rowSize(true) <= kMaxRowBytes;
    if (!longInline && rowSize(false) > kMaxRowBytes)
      FailAt(t, row, nullptr, "needs " + std::to_string(rowSize(false)) + " bytes; a row holds at most " +
                                  std::to_string(kMaxRowBytes));

    row_.clear();
    Append16(row_, static_cast<uint32_t>(t.columns.size()));
    for (const ColumnLayout& c : t.columns)
      if (IsFixed(c.column.type)) AppendFixed(t, row, c, values[c.number], row_);
    offsets_.assign(t.varCount, 0);
    for (const ColumnLayout& c : t.columns) {
      if (IsFixed(c.column.type)) continue;
      offsets_[c.varIndex] = static_cast<uint32_t>(row_.size());
      if (values[c.number].isNull()) continue;
      const std::vector<uint8_t>& data = varData_[c.varIndex];
      if (c.column.type == EMdbType::kText) row_.insert(row_.end(), data.begin(), data.end());
      else AppendLongValue(data, longInline && data.size() <= kMaxInlineLongValue, row_);
    }
    if (t.varCount > 0) {
      Append16(row_, static_cast<uint32_t>(row_.size()));  // end of the variable data
      for (size_t i = t.varCount; i-- > 0;) Append16(row_, offsets_[i]);
      Append16(row_, t.varCount);
    }
    size_t mask = row_.size();
    row_.resize(mask + maskBytes, 0);
    for (const ColumnLayout& c : t.columns) {
      const CMdbValue& v = values[c.number];
      bool bit = c.column.type == EMdbType::kBoolean ? v.boolean() : !v.isNull();
      if (bit) row_[mask + c.number / 8] |= static_cast<uint8_t>(1u << (c.number % 8));
    }
  }

  void WriteUsageMaps(TableLayout& t) {
    std::vector<uint8_t> map;
    const std::vector<uint32_t>& pages = t.dataPages;
    uint32_t first = pages.empty() ? 0 : pages.front();
    uint32_t last = pages.empty() ? 0 : pages.back();
    if (last - first < kMapBitmapBytes * 8) {
      map.assign(5 + kMapBitmapBytes, 0);
      Put32(map.data() + 1, first);
      for (uint32_t p : pages) map[5 + (p - first) / 8] |= static_cast<uint8_t>(1u << ((p - first) % 8));
    } else {
      if (last / kJetPagesPerMapPage >= kMapPagesPerRow) Fail("table " + t.name + " spans more pages than a usage map covers");
      map.assign(1 + 4 * kMapPagesPerRow, 0);
      map[0] = kJetMapOfPages;
      std::vector<uint32_t> mapPages(kMapPagesPerRow, 0);
      for (uint32_t p : pages) {
        size_t k = p / kJetPagesPerMapPage;
        if (!mapPages[k]) {
          mapPages[k] = file_.Allocate();
          uint8_t* m = file_.Page(mapPages[k]);
          m[0] = kJetUsageMapPage;
          m[1] = kJetPageMark;
          Put32(map.data() + 1 + 4 * k, mapPages[k]);
        }
        size_t bit = p % kJetPagesPerMapPage;
        file_.Page(mapPages[k])[kJetMapPageBitsAt + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
      }
    }
    t.usageMap = maps_.Add(map);
    // Nothing is marked as having free space: there is nothing to reuse.
    std::vector<uint8_t> freeMap(5 + kMapBitmapBytes, 0);
    Put32(freeMap.data() + 1, first);
    t.freeMap = maps_.Add(freeMap);
  }

  void WriteTdef(const TableLayout& t) {
    std::vector<uint8_t> d(kJetTdefHeaderSize, 0);
    d[0] = kJetTdefPage;
    d[1] = kJetPageMark;
    Put32(d.data() + kJetTdefRowCountAt, t.rowCount);
    d[kJetTdefAutoNumberAt] = 0x01;
    d[kJetTdefTableTypeAt] = t.system ? kJetSystemTable : kJetUserTable;
    Put16(d.data() + kJetTdefMaxColumnsAt, static_cast<uint32_t>(t.columns.size()));
    Put16(d.data() + kJetTdefVarColumnsAt, t.varCount);
    Put16(d.data() + kJetTdefColumnsAt, static_cast<uint32_t>(t.columns.size()));
    Put32(d.data() + kJetTdefUsageMapAt, t.usageMap);
    Put32(d.data() + kJetTdefFreeMapAt, t.freeMap);
    for (const ColumnLayout& c : t.columns) {
      uint8_t e[kJetColumnEntrySize] = {};
      EMdbType type = c.column.type;
      e[kJetColumnTypeAt] = TypeCode(type);
      Put16(e + kJetColumnNumberAt, c.number);
      Put16(e + kJetColumnVarIndexAt, IsFixed(type) ? 0 : c.varIndex);
      Put16(e + kJetColumnIndexAt, c.number);
      if (type == EMdbType::kText || type == EMdbType::kMemo) {
        Put16(e + kJetColumnSortOrderAt, kJetGeneralSortOrder);
        e[kJetColumnTextFlagsAt] = kJetTextCompressible;
      } else if (type == EMdbType::kNumeric) {
        e[kJetColumnPrecisionAt] = static_cast<uint8_t>(c.column.precision);
        e[kJetColumnScaleAt] = static_cast<uint8_t>(c.column.scale);
      }
      uint8_t flags = IsFixed(type) ? kJetColumnFixed : 0x00;
      if (type != EMdbType::kBoolean) flags |= kJetColumnNullable;
      e[kJetColumnFlagsAt] = flags;
      Put16(e + kJetColumnFixedOffsetAt, IsFixed(type) ? c.fixedOffset : 0);
      unsigned length = type == EMdbType::kText ? 2 * c.column.textLength
                        : type == EMdbType::kBoolean ? 1
                        : IsFixed(type) ? FixedBytes(type) : 0;
      Put16(e + kJetColumnLengthAt, length);
      d.insert(d.end(), e, e + kJetColumnEntrySize);
    }
    for (const ColumnLayout& c : t.columns) {
      Append16(d, static_cast<uint32_t>(2 * c.name.size()));
      for (char16_t u : c.name) Append16(d, u);
    }
    Append16(d, kJetTdefEnd);
    Put32(d.data() + kJetTdefLengthAt, static_cast<uint32_t>(d.size() - kJetTdefPageHeaderSize));

    // The first page holds 4096 bytes of the definition; each further page
    // 4088 after its own 8-byte header.
    size_t pos = 0;
    for (size_t i = 0; i < t.tdefPages.size(); ++i) {
      uint8_t* p = file_.Page(t.tdefPages[i]);
      size_t headerBytes = i == 0 ? 0 : kJetTdefPageHeaderSize;
      size_t take = std::min(d.size() - pos, kPageSize - headerBytes);
      std::memcpy(p + headerBytes, d.data() + pos, take);
      pos += take;
      p[0] = kJetTdefPage;
      p[1] = kJetPageMark;
      Put16(p + kJetDataFreeAt, static_cast<uint32_t>(kPageSize - headerBytes - take));
      Put32(p + kJetTdefNextAt, i + 1 < t.tdefPages.size() ? t.tdefPages[i + 1] : 0);
    }
  }

  void WriteHeader() {
    uint8_t* h = file_.Page(0);
    h[0] = kJetHeaderPage;
    h[1] = kJetPageMark;
    std::memcpy(h + kJetSignatureAt, kJetSignature, sizeof kJetSignature - 1);
    h[kJetVersionAt] = kJet4Version;
    Put16(h + kJetCodePageAt, kJetWesternCodePage);
    Put32(h + kJetDatabaseKeyAt, 0);  // no database key: pages are not encoded
    Put16(h + kJetSortOrderAt, kJetGeneralSortOrder);
    uint64_t bits;
    std::memcpy(&bits, &creationDate_, sizeof bits);
    for (int i = 0; i < 8; ++i) h[kJetCreatedAt + i] = static_cast<uint8_t>(bits >> (8 * i));
    SetJetPassword(h, u"");
    ToggleJetHeaderMask(h, true);
  }

  const std::deque<CMdbTable>& tables_;
  double creationDate_;
  PageFile file_;
  RowSink lval_;
  RowSink maps_;
  std::vector<std::vector<uint8_t>> varData_;
  std::vector<uint32_t> offsets_;
  std::vector<uint8_t> row_;
  std::vector<uint8_t> chunk_;
  std::u16string text16_;
};

double OleNow() {
  using namespace std::chrono;
  double seconds = duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
  return 25569.0 + seconds / 86400.0;
}

}  // namespace

CMdbWriter::CMdbWriter() : m_creationDate(OleNow()) {}

CMdbTable& CMdbWriter::AddTable(std::string name, std::vector<SMdbColumnDef> columns) {
  m_tables.emplace_back(std::move(name), std::move(columns));
  return m_tables.back();
}

bool CMdbWriter::Build(std::vector<uint8_t>& file, std::string& error) const {
  try {
    JetBuilder builder(m_tables, m_creationDate);
    file = builder.Build();
    return true;
  } catch (const BuildError& e) {
    error = e.message;
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  }
  return false;
}

bool CMdbWriter::Save(const std::string& path, std::string& error) const {
  std::vector<uint8_t> file;
  return Build(file, error) && WriteFileAtomically(path, file, true, error);
}
