/*
 * Turns a row of values into the bytes of a data page row, or throws at the first value found
 * unfit. Encode works in passes over the columns: it converts the variable values into m_varData,
 * uses their sizes to decide whether long values may stay in the row, then appends the parts in
 * stored order. Sizing comes before appending because m_longValues may allocate pages as soon as
 * it is handed a value. The buffers are shared by successive calls, so one encoder serves one row
 * at a time.
 */
#include "MdbRowEncoder.h"

#include <cmath>
#include <cstring>

#include "JetText.h"
#include "LittleEndian.h"
#include "MdbBuildError.h"
#include "Utf8.h"

namespace {

// The most a Memo or OLE value keeps in its row, when the row has room.
constexpr size_t kMaxInlineLongValue = 256;
// Access compresses memo text up to this length and stores longer text plain.
constexpr unsigned kMaxMemoCompressedUnits = 1024;

[[noreturn]] void FailAt(const SMdbTableLayout& t, size_t row, const SMdbColumnLayout* c, const std::string& what) {
  std::string where = "table " + t.name + ", row " + std::to_string(row);
  if (c) where += ", column " + c->column.name;
  FailMdbBuild(where + ": " + what);
}

void CheckKind(const SMdbTableLayout& t, size_t row, const SMdbColumnLayout& c, const CMdbValue& v,
               CMdbValue::EKind want) {
  if (v.kind() != want)
    FailAt(t, row, &c, std::string("a ") + MdbValueKindName(v.kind()) + " value does not suit a " +
                           MdbTypeName(c.column.type) + " column");
}

// Parses plain decimal text, without exponent or spaces, into a sign byte and the 128-bit integer
// of the value times ten to the scale. With scale 3, "-12.50" becomes the digits 12 and 500, so n
// is 12500 under a negative sign.
void AppendNumeric(const SMdbTableLayout& t, size_t row, const SMdbColumnLayout& c, const std::string& text,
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
  // Trailing zeros are gone by now, so 1.500 suits a scale of 1 while 1.25 does not.
  if (fraction.size() > c.column.scale)
    FailAt(t, row, &c, "\"" + text + "\" has more decimals than the column's scale " +
                           std::to_string(c.column.scale));
  size_t lead = whole.find_first_not_of('0');
  whole = lead == std::string::npos ? "" : whole.substr(lead);
  fraction.append(c.column.scale - fraction.size(), '0');
  // Leading zeros do not count but the padding does: with precision 4 and scale 2, 123 becomes
  // 12300 and is refused.
  if (whole.size() + fraction.size() > c.column.precision)
    FailAt(t, row, &c, "\"" + text + "\" has more digits than the column's precision " +
                           std::to_string(c.column.precision));
  unsigned __int128 n = 0;
  for (char d : whole + fraction) n = n * 10 + static_cast<unsigned>(d - '0');
  // Zero has one form: -0.0 is stored without the negative sign.
  out.push_back(negative && n != 0 ? kJetNumericNegative : 0x00);
  for (int word = 3; word >= 0; --word) Append32(out, static_cast<uint32_t>(n >> (32 * word)));
}

void AppendFixed(const SMdbTableLayout& t, size_t row, const SMdbColumnLayout& c, const CMdbValue& v,
                 std::vector<uint8_t>& out) {
  const EMdbType type = c.column.type;
  if (v.isNull()) {
    // NULL still takes the column's full width, so that the fixed columns after it keep their
    // offsets; the clear mask bit tells it from a stored zero.
    out.insert(out.end(), MdbFixedBytes(type), 0);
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
      // Checked before the cast, which would keep only the low 32 bits and turn 4294967297 into 1.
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
      // The upper bound is exclusive so that times on the last day pass: 2958465.75 is 18:00 on
      // 9999-12-31.
      if (!v.valid() || !std::isfinite(d) || d < -657434.0 || d >= 2958466.0)
        FailAt(t, row, &c, "the date is not a valid date between 100-01-01 and 9999-12-31");
      // Whole negative days such as -2.0 pass; -1.25 is refused.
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
    case EMdbType::kText:
    case EMdbType::kOle:
    case EMdbType::kMemo:
      return;  // among the variable data
  }
}

}  // namespace

void CMdbRowEncoder::TextBytes(const SMdbTableLayout& t, size_t row, const SMdbColumnLayout& c, const CMdbValue& v,
                               std::vector<uint8_t>& out) {
  std::string why;
  if (!Utf8ToUtf16(v.text(), m_text16, &why)) FailAt(t, row, &c, "text is not valid UTF-8 (" + why + ")");
  if (const char* problem = JetTextProblem(m_text16)) FailAt(t, row, &c, std::string("text ") + problem);
  // The length counts UTF-16 code units, so a character outside the basic plane, such as an emoji,
  // takes two.
  if (c.column.type == EMdbType::kText && m_text16.size() > c.column.textLength)
    FailAt(t, row, &c, "text of " + std::to_string(m_text16.size()) + " characters is longer than the column's " +
                           std::to_string(c.column.textLength));
  bool mayCompress = c.column.type == EMdbType::kText || m_text16.size() <= kMaxMemoCompressedUnits;
  if (!AppendJetText(m_text16, mayCompress, out))
    FailAt(t, row, &c, "text starts with U+FEFF and holds a character whose low byte is zero; no reader would "
                       "read it back");
}

const std::vector<uint8_t>& CMdbRowEncoder::Encode(const SMdbTableLayout& t, const std::vector<CMdbValue>& values,
                                                   size_t row) {
  if (values.size() != t.columns.size())
    FailAt(t, row, nullptr, "has " + std::to_string(values.size()) + " values for " +
                                std::to_string(t.columns.size()) + " columns");
  // Values of the variable columns first, as their stored bytes.
  if (m_varData.size() < t.varCount) m_varData.resize(t.varCount);
  for (const SMdbColumnLayout& c : t.columns) {
    const CMdbValue& v = values[c.number];
    // Yes/No is checked here because AppendFixed passes over it, and its one mask bit has no room
    // for a third state.
    if (c.column.type == EMdbType::kBoolean) {
      if (v.isNull()) FailAt(t, row, &c, "a Yes/No column cannot hold NULL (its bit is its value)");
      CheckKind(t, row, c, v, CMdbValue::EKind::kBoolean);
    }
    if (IsFixedMdbType(c.column.type)) continue;
    std::vector<uint8_t>& data = m_varData[c.varIndex];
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
    // These terms have to mirror what is appended below. A Long and two Text values of 5 and 7
    // stored bytes give 2 + 4 + 1, then 2 + 4 + 2 for the offsets, then 12: 27 bytes.
    size_t n = 2 + t.fixedSize + maskBytes;
    if (t.varCount == 0) return n;
    n += 2 + 2 * t.varCount + 2;
    for (const SMdbColumnLayout& c : t.columns) {
      if (IsFixedMdbType(c.column.type) || values[c.number].isNull()) continue;
      const std::vector<uint8_t>& data = m_varData[c.varIndex];
      if (c.column.type == EMdbType::kText) n += data.size();
      else n += kJetLongValueHeaderSize + (longInline && data.size() <= kMaxInlineLongValue ? data.size() : 0);
    }
    return n;
  };
  // The choice holds for the whole row: if it is too long with its small long values inline, all
  // of them move out, not just enough to make it fit. A value over 256 bytes moves out in either
  // case.
  bool longInline = rowSize(true) <= CMdbPageFile::kMaxRowBytes;
  if (!longInline && rowSize(false) > CMdbPageFile::kMaxRowBytes)
    FailAt(t, row, nullptr, "needs " + std::to_string(rowSize(false)) + " bytes; a row holds at most " +
                                std::to_string(CMdbPageFile::kMaxRowBytes));

  m_row.clear();
  Append16(m_row, static_cast<uint32_t>(t.columns.size()));
  // This pass also checks the fixed values, so a bad one throws before any long value of this row
  // is written to a page.
  for (const SMdbColumnLayout& c : t.columns)
    if (IsFixedMdbType(c.column.type)) AppendFixed(t, row, c, values[c.number], m_row);
  m_offsets.assign(t.varCount, 0);
  for (const SMdbColumnLayout& c : t.columns) {
    if (IsFixedMdbType(c.column.type)) continue;
    // Offsets count from the start of the row. A NULL takes the current end as its offset and adds
    // no bytes; its clear mask bit marks it as NULL.
    m_offsets[c.varIndex] = static_cast<uint32_t>(m_row.size());
    if (values[c.number].isNull()) continue;
    const std::vector<uint8_t>& data = m_varData[c.varIndex];
    if (c.column.type == EMdbType::kText) m_row.insert(m_row.end(), data.begin(), data.end());
    else m_longValues.Append(data, longInline && data.size() <= kMaxInlineLongValue, m_row);
  }
  if (t.varCount > 0) {
    Append16(m_row, static_cast<uint32_t>(m_row.size()));  // end of the variable data
    // The last column's offset comes first. In the 27-byte example above the data starts at 6, so
    // the end is 18, the offsets follow as 11 and 6, and the count is 2.
    for (size_t i = t.varCount; i-- > 0;) Append16(m_row, m_offsets[i]);
    Append16(m_row, t.varCount);
  }
  size_t mask = m_row.size();
  m_row.resize(mask + maskBytes, 0);
  for (const SMdbColumnLayout& c : t.columns) {
    const CMdbValue& v = values[c.number];
    bool bit = c.column.type == EMdbType::kBoolean ? v.boolean() : !v.isNull();
    // Bits run from the lowest in each byte: column 10 is bit 2 of byte 1.
    if (bit) m_row[mask + c.number / 8] |= static_cast<uint8_t>(1u << (c.number % 8));
  }
  return m_row;
}
