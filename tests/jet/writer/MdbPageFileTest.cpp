// Data pages at their edges: as many rows as a page holds by count and by
// space, each where its offset says, and nothing that overlaps.
#include <gtest/gtest.h>

#include "DataPageRows.h"
#include "MdbPageFile.h"

namespace {

std::vector<uint8_t> RowOf(size_t length, unsigned seed) {
  std::vector<uint8_t> row(length);
  for (size_t i = 0; i < length; ++i) row[i] = static_cast<uint8_t>(seed * 7 + i);
  return row;
}

TEST(MdbPageFile, FillsADataPageToItsLastRow) {
  const struct {
    const char* why;
    size_t length;
    unsigned rows;
  } cases[] = {
      {"one-byte rows stop at 255, the most a row pointer numbers", 1, 255},
      {"14-byte rows: 255 of them leave two bytes", 14, 255},
      {"15-byte rows run out of space first", 15, 240},
      {"the longest row fills a page alone", CMdbPageFile::kMaxRowBytes, 1},
      {"a longer row fits no page", CMdbPageFile::kMaxRowBytes + 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    CMdbPageFile file;
    file.Allocate();
    const uint32_t page = file.NewDataPage(7);
    unsigned added = 0;
    while (file.Fits(page, c.length)) {
      EXPECT_EQ(page << 8 | added, file.AddRow(page, RowOf(c.length, added).data(), c.length));
      ++added;
    }
    EXPECT_EQ(c.rows, added);

    const uint8_t* p = file.Page(page);
    EXPECT_EQ(kJetDataPage, p[0]);
    EXPECT_EQ(7u, Get32(p + kJetDataOwnerAt));
    EXPECT_EQ(added, Get16(p + kJetDataRowCountAt));
    EXPECT_EQ(kJet4PageSize - kJetDataRowsAt - added * (c.length + 2), Get16(p + kJetFreeSpaceAt));
    // Packed from the end, the last row above the offsets, each intact.
    for (unsigned r = 0; r < added; ++r) {
      EXPECT_EQ(kJet4PageSize - (r + 1) * c.length, Get16(p + kJetDataRowsAt + 2 * r));
      EXPECT_EQ(RowOf(c.length, r), RowAt(file, page << 8 | r)) << "row " << r;
    }
    EXPECT_LE(kJetDataRowsAt + 2 * added, kJet4PageSize - added * c.length);
  }
}

}  // namespace
