/*
 * Builds a table's definition whole in one byte vector, then cuts it into pages the caller has
 * allocated. The vector takes a header, one fixed-size entry per column, the column names in the
 * same order and an end mark. The page count has to be known before anything is written, so it is
 * computed from the layout alone, and that sum must stay in step with what is appended later.
 */
#include "MdbTableDefinition.h"

#include <algorithm>
#include <cstring>

#include "LittleEndian.h"

namespace {

size_t DefinitionBytes(const SMdbTableLayout& t) {
  // The last 2 bytes are the end mark. A name costs a 2-byte length and 2 bytes per UTF-16 unit,
  // so "Id" adds 6.
  size_t n = kJetTdefHeaderSize + kJetColumnEntrySize * t.columns.size() + 2;
  for (const SMdbColumnLayout& c : t.columns) n += 2 + 2 * c.name.size();
  return n;
}

void AppendColumnEntry(const SMdbColumnLayout& c, std::vector<uint8_t>& d) {
  uint8_t e[kJetColumnEntrySize] = {};
  const EMdbType type = c.column.type;
  const bool fixed = IsFixedMdbType(type);
  e[kJetColumnTypeAt] = JetColumnType(type);
  Put16(e + kJetColumnNumberAt, c.number);
  Put16(e + kJetColumnVarIndexAt, fixed ? 0 : c.varIndex);
  Put16(e + kJetColumnIndexAt, c.number);
  if (type == EMdbType::kText || type == EMdbType::kMemo) {
    Put16(e + kJetColumnSortOrderAt, kJetGeneralSortOrder);
    e[kJetColumnTextFlagsAt] = kJetTextCompressible;
  } else if (type == EMdbType::kNumeric) {
    e[kJetColumnPrecisionAt] = static_cast<uint8_t>(c.column.precision);
    e[kJetColumnScaleAt] = static_cast<uint8_t>(c.column.scale);
  }
  uint8_t flags = fixed ? kJetColumnFixed : 0x00;
  if (type != EMdbType::kBoolean) flags |= kJetColumnNullable;
  e[kJetColumnFlagsAt] = flags;
  Put16(e + kJetColumnFixedOffsetAt, fixed ? c.fixedOffset : 0);
  // The length is in bytes, so a Text column of 50 characters is entered as 100.
  const unsigned length = type == EMdbType::kText ? 2 * c.column.textLength
                          : type == EMdbType::kBoolean ? 1
                                                       : MdbFixedBytes(type);
  Put16(e + kJetColumnLengthAt, length);
  d.insert(d.end(), e, e + kJetColumnEntrySize);
}

}  // namespace

size_t MdbTableDefinitionPages(const SMdbTableLayout& table) {
  const size_t n = DefinitionBytes(table);
  if (n <= kJet4PageSize) return 1;
  // The division rounds up: 8184 bytes (4096 + 4088) still fit 2 pages, 8185 need a third.
  const size_t more = kJet4PageSize - kJetTdefPageHeaderSize;
  return 1 + (n - kJet4PageSize + more - 1) / more;
}

void WriteMdbTableDefinition(const SMdbTableLayout& table, uint32_t rowCount, const SMdbTableMaps& maps,
                             const std::vector<uint32_t>& pages, CMdbPageFile& file) {
  std::vector<uint8_t> d(kJetTdefHeaderSize, 0);
  d[0] = kJetTdefPage;
  d[1] = kJetPageMark;
  Put32(d.data() + kJetTdefRowCountAt, rowCount);
  d[kJetTdefAutoNumberAt] = 0x01;
  d[kJetTdefTableTypeAt] = table.system ? kJetSystemTable : kJetUserTable;
  Put16(d.data() + kJetTdefMaxColumnsAt, static_cast<uint32_t>(table.columns.size()));
  Put16(d.data() + kJetTdefVarColumnsAt, table.varCount);
  Put16(d.data() + kJetTdefColumnsAt, static_cast<uint32_t>(table.columns.size()));
  Put32(d.data() + kJetTdefUsageMapAt, maps.usage);
  Put32(d.data() + kJetTdefFreeMapAt, maps.free);
  for (const SMdbColumnLayout& c : table.columns) AppendColumnEntry(c, d);
  for (const SMdbColumnLayout& c : table.columns) {
    Append16(d, static_cast<uint32_t>(2 * c.name.size()));
    for (char16_t u : c.name) Append16(d, u);
  }
  Append16(d, kJetTdefEnd);
  // Set only now, since the names and the end mark have just fixed the size. The count leaves out
  // the page header.
  Put32(d.data() + kJetTdefLengthAt, static_cast<uint32_t>(d.size() - kJetTdefPageHeaderSize));

  // The first page holds the definition's first 4096 bytes, its own header
  // among them; each further page 4088 after a header of its own.
  size_t pos = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    uint8_t* p = file.Page(pages[i]);
    // The first page needs no extra header because the vector already begins with one.
    const size_t headerBytes = i == 0 ? 0 : kJetTdefPageHeaderSize;
    const size_t take = std::min(d.size() - pos, kJet4PageSize - headerBytes);
    std::memcpy(p + headerBytes, d.data() + pos, take);
    pos += take;
    p[0] = kJetTdefPage;
    p[1] = kJetPageMark;
    Put16(p + kJetFreeSpaceAt, static_cast<uint32_t>(kJet4PageSize - headerBytes - take));
    // A next page of 0 ends the chain.
    Put32(p + kJetTdefNextAt, i + 1 < pages.size() ? pages[i + 1] : 0);
  }
}
