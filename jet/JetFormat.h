// The numbers of the Access file format that our code reads or writes: page
// sizes and types, where the header keeps its fields, and the layout of data
// pages, table definitions, usage maps and long values. Offsets are from the
// start of their page, entry or row; every multi-byte field is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

// Versions, in the header's version byte, and their page sizes.
constexpr uint8_t kJet3Version = 0;
constexpr uint8_t kJet4Version = 1;  // later versions (ACE) keep Jet 4's pages
constexpr size_t kJet3PageSize = 2048;
constexpr size_t kJet4PageSize = 4096;
constexpr size_t JetPageSize(uint8_t version) { return version == kJet3Version ? kJet3PageSize : kJet4PageSize; }
constexpr uint32_t kJet4MaxPages = 0x80000000u / kJet4PageSize;  // a Jet 4 file stops at 2 GB

// Every page starts with its type and a byte that is 1 in every file seen;
// data and definition pages then keep their free bytes.
constexpr uint8_t kJetHeaderPage = 0x00;
constexpr uint8_t kJetDataPage = 0x01;
constexpr uint8_t kJetTdefPage = 0x02;
constexpr uint8_t kJetUsageMapPage = 0x05;
constexpr uint8_t kJetPageMark = 0x01;
constexpr size_t kJetFreeSpaceAt = 2;

// The header, page 0. From kJetMaskedAt on it is masked with RC4 under a
// fixed key: 128 bytes in Jet 4, 126 in Jet 3.
constexpr size_t kJetHeaderSize = 0x100;  // what a reader needs of the first page
constexpr size_t kJetSignatureAt = 4;
constexpr char kJetSignature[] = "Standard Jet DB";  // with its NUL
constexpr size_t kJetVersionAt = 0x14;
constexpr size_t kJetMaskedAt = 0x18;
constexpr uint8_t kJetMaskKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
constexpr size_t kJet4MaskedBytes = 128;
constexpr size_t kJet3MaskedBytes = 126;
constexpr size_t kJetCodePageAt = 0x3C;
constexpr size_t kJetDatabaseKeyAt = 0x3E;  // non-zero: the pages are encoded as well
constexpr size_t kJetPasswordAt = 0x42;
constexpr size_t kJet4PasswordBytes = 40;
constexpr size_t kJet3PasswordBytes = 20;
constexpr size_t kJetSortOrderAt = 0x6E;
constexpr size_t kJetCreatedAt = 0x72;  // an OLE date (double)
constexpr uint16_t kJetWesternCodePage = 1252;
constexpr uint16_t kJetGeneralSortOrder = 0x0409;  // also what a text column sorts by

// Data pages: rows are packed from the end of the page, their offsets listed
// from kJetDataRowsAt in the order the rows were added; each row takes its
// length and two bytes of the free space. A row is pointed at as
// page << 8 | its number on the page.
constexpr size_t kJetDataOwnerAt = 4;  // the owner's definition page
constexpr size_t kJetDataRowCountAt = 12;
constexpr size_t kJetDataRowsAt = 14;
constexpr unsigned kJetRowOffsetMask = 0x1FFF;  // an offset's flags are above it
constexpr unsigned kJetRowDeleted = 0x4000;
constexpr unsigned kJetMaxRowsPerPage = 255;  // a row's number is one byte of its pointer
constexpr uint32_t kJetLongValueOwner = 0x4C41564C;  // "LVAL": long-value pages belong to no table
constexpr uint32_t kJetNoOwner = 0;

// Table definitions (TDEF): a header, a 25-byte entry per column, the
// column names (a byte count, then UCS-2) and the index data. A definition
// longer than a page goes on in further pages, each after an 8-byte header.
constexpr size_t kJetTdefNextAt = 4;    // the next page of the definition, or 0
constexpr size_t kJetTdefLengthAt = 8;  // bytes of the definition after its first 8
constexpr size_t kJetTdefRowCountAt = 16;
constexpr size_t kJetTdefAutoNumberAt = 24;  // 1 in every definition
constexpr size_t kJetTdefTableTypeAt = 40;
constexpr size_t kJetTdefMaxColumnsAt = 41;
constexpr size_t kJetTdefVarColumnsAt = 43;
constexpr size_t kJetTdefColumnsAt = 45;
constexpr size_t kJetTdefUsageMapAt = 55;  // a row pointer
constexpr size_t kJetTdefFreeMapAt = 59;   // a row pointer
constexpr size_t kJetTdefHeaderSize = 63;
constexpr size_t kJetTdefPageHeaderSize = 8;  // of every page after the first
constexpr uint16_t kJetTdefEnd = 0xFFFF;      // no long-value column maps follow
constexpr uint8_t kJetUserTable = 0x4E;
constexpr uint8_t kJetSystemTable = 0x53;

// A column's entry in the table definition.
constexpr size_t kJetColumnEntrySize = 25;
constexpr size_t kJetColumnTypeAt = 0;
constexpr size_t kJetColumnNumberAt = 5;    // its bit in the null mask
constexpr size_t kJetColumnVarIndexAt = 7;  // variable columns: its place among them
constexpr size_t kJetColumnIndexAt = 9;     // the column number again
constexpr size_t kJetColumnSortOrderAt = 11;  // Text and Memo
constexpr size_t kJetColumnPrecisionAt = 11;  // Numeric
constexpr size_t kJetColumnScaleAt = 12;      // Numeric
constexpr size_t kJetColumnFlagsAt = 15;
constexpr size_t kJetColumnTextFlagsAt = 16;
constexpr size_t kJetColumnFixedOffsetAt = 21;  // fixed columns: after the row's column count
constexpr size_t kJetColumnLengthAt = 23;
constexpr uint8_t kJetColumnFixed = 0x01;
constexpr uint8_t kJetColumnNullable = 0x02;
constexpr uint8_t kJetTextCompressible = 0x01;

// Column types.
constexpr uint8_t kJetBoolean = 0x01;
constexpr uint8_t kJetByte = 0x02;
constexpr uint8_t kJetInteger = 0x03;
constexpr uint8_t kJetLong = 0x04;
constexpr uint8_t kJetCurrency = 0x05;
constexpr uint8_t kJetSingle = 0x06;
constexpr uint8_t kJetDouble = 0x07;
constexpr uint8_t kJetDateTime = 0x08;
constexpr uint8_t kJetText = 0x0A;
constexpr uint8_t kJetOle = 0x0B;
constexpr uint8_t kJetMemo = 0x0C;
constexpr uint8_t kJetNumeric = 0x10;

// Text may be stored compressed: this mark, then bytes (see JetText.h).
constexpr uint8_t kJetCompressedText[2] = {0xFF, 0xFE};

// A Numeric value: a sign byte, then the unscaled value in four 32-bit words,
// the most significant first.
constexpr size_t kJetNumericSize = 17;
constexpr uint8_t kJetNumericNegative = 0x80;

// A Memo or OLE value in its row: a 12-byte header, the length with its
// form in the top bits, then a row pointer. Inline, the value follows;
// otherwise it is one row of a long-value page, or a chain of such rows,
// each starting with the pointer to the next (0 for the last).
constexpr size_t kJetLongValueHeaderSize = 12;
constexpr uint32_t kJetLongValueInline = 0x80000000u;
constexpr uint32_t kJetLongValueOneRow = 0x40000000u;
constexpr uint32_t kJetLongValueChain = 0;
constexpr uint32_t kJetMaxLongValue = 0xFFFFFF;  // the length has three bytes, the form the fourth

// Usage maps: which pages hold a table's rows. Type 0 is a start page and a
// bitmap in the map's own row; type 1 points to usage-map pages, each a
// bitmap from kJetMapPageBitsAt of the pages from its index times
// kJetPagesPerMapPage.
constexpr uint8_t kJetInlineMap = 0x00;
constexpr uint8_t kJetMapOfPages = 0x01;
constexpr size_t kJetMapPageBitsAt = 4;
constexpr size_t kJetPagesPerMapPage = (kJet4PageSize - kJetMapPageBitsAt) * 8;

// The catalog: MSysObjects, whose definition is page 2, has a row for every
// object, tables in the Tables container.
constexpr uint32_t kJetTablesContainerId = 0x0F000001;
constexpr uint32_t kJetTablesContainerParentId = 0x0F000000;
constexpr int kJetTableObject = 1;
constexpr int kJetContainerObject = 3;
constexpr uint32_t kJetSystemObject = 0x80000000;  // in Flags
