/*
 * Keeps the file as one growing byte array, in which a data page fills with rows from its end
 * downwards while their offsets grow upwards from the header, and AddRow relies on the caller
 * knowing that the row fits.
 */
#include "MdbPageFile.h"

#include <cstring>

#include "LittleEndian.h"
#include "MdbBuildError.h"

uint32_t CMdbPageFile::Allocate() {
  if (m_pageCount >= kJet4MaxPages) FailMdbBuild("the database would exceed the 2 GB a Jet 4 file can hold");
  m_bytes.resize(m_bytes.size() + kJet4PageSize, 0);
  return m_pageCount++;
}

uint32_t CMdbPageFile::NewDataPage(uint32_t owner) {
  // The resize in Allocate can move the array, so the page pointer is taken only afterwards.
  const uint32_t page = Allocate();
  uint8_t* p = Page(page);
  p[0] = kJetDataPage;
  p[1] = kJetPageMark;
  Put16(p + kJetFreeSpaceAt, kJet4PageSize - kJetDataRowsAt);
  Put32(p + kJetDataOwnerAt, owner);
  return page;
}

bool CMdbPageFile::Fits(uint32_t page, size_t length) const {
  const uint8_t* p = Page(page);
  return Get16(p + kJetDataRowCountAt) < kJetMaxRowsPerPage && length + 2 <= Get16(p + kJetFreeSpaceAt);
}

uint32_t CMdbPageFile::AddRow(uint32_t page, const uint8_t* row, size_t length) {
  uint8_t* p = Page(page);
  const unsigned rows = Get16(p + kJetDataRowCountAt);
  const unsigned free = Get16(p + kJetFreeSpaceAt);
  // With 4096-byte pages, a first row of 100 bytes starts at 3996 and a second of 50 at 3946.
  const size_t end = rows == 0 ? kJet4PageSize : Get16(p + kJetDataRowsAt + 2 * (rows - 1));
  const size_t start = end - length;
  std::memcpy(p + start, row, length);
  Put16(p + kJetDataRowsAt + 2 * rows, static_cast<uint32_t>(start));
  Put16(p + kJetDataRowCountAt, rows + 1);
  Put16(p + kJetFreeSpaceAt, static_cast<uint32_t>(free - length - 2));
  return page << 8 | rows;
}
