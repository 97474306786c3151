// Usage maps read back as a reader reads them, on each side of the switch
// from a bitmap in the row (type 0) to map pages (type 1) and across the
// pages a type 1 map points to.
#include <gtest/gtest.h>

#include <set>

#include "DataPageRows.h"
#include "MdbBuildError.h"
#include "MdbUsageMaps.h"

namespace {

struct SReadMap {
  int type = -1;
  std::set<uint32_t> pages;
};

SReadMap ReadMap(const CMdbPageFile& file, uint32_t pointer) {
  SReadMap map;
  const std::vector<uint8_t> row = RowAt(file, pointer);
  if (row.size() < 5) return map;
  map.type = row[0];
  if (map.type == kJetInlineMap) {
    const uint32_t first = Get32(&row[1]);
    for (size_t bit = 0; bit < (row.size() - 5) * 8; ++bit)
      if (row[5 + bit / 8] >> (bit % 8) & 1) map.pages.insert(first + static_cast<uint32_t>(bit));
  } else if (map.type == kJetMapOfPages) {
    for (size_t k = 0; 1 + 4 * k + 4 <= row.size(); ++k) {
      const uint32_t mapPage = Get32(&row[1 + 4 * k]);
      if (mapPage == 0) continue;
      const uint8_t* m = file.Page(mapPage);
      EXPECT_EQ(kJetUsageMapPage, m[0]) << "map page " << mapPage;
      for (size_t bit = 0; bit < kJetPagesPerMapPage; ++bit)
        if (m[kJetMapPageBitsAt + bit / 8] >> (bit % 8) & 1)
          map.pages.insert(static_cast<uint32_t>(k * kJetPagesPerMapPage + bit));
    }
  }
  return map;
}

TEST(MdbUsageMaps, MarkEveryPageOfTheTableAndNoOther) {
  const uint32_t perMapPage = static_cast<uint32_t>(kJetPagesPerMapPage);
  const struct {
    const char* why;
    std::vector<uint32_t> pages;
    int type;
  } cases[] = {
      {"a table without rows", {}, kJetInlineMap},
      {"one page", {9}, kJetInlineMap},
      {"the last page a row's bitmap reaches, 511 after the first", {9, 10, 100, 520}, kJetInlineMap},
      {"a page 512 after the first needs map pages", {9, 521}, kJetMapOfPages},
      {"either side of the first map page's end", {3, perMapPage - 1, perMapPage}, kJetMapOfPages},
      {"the last page the seventeenth map page holds", {3, 17 * perMapPage - 1}, kJetMapOfPages},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    CMdbPageFile file;
    file.Allocate();
    CMdbUsageMaps maps(file, file.NewDataPage(kJetNoOwner));
    const SMdbTableMaps written = maps.Write(c.pages, "T");

    const SReadMap usage = ReadMap(file, written.usage);
    EXPECT_EQ(c.type, usage.type);
    EXPECT_EQ(std::set<uint32_t>(c.pages.begin(), c.pages.end()), usage.pages);
    const SReadMap free = ReadMap(file, written.free);
    EXPECT_EQ(kJetInlineMap, free.type);
    EXPECT_TRUE(free.pages.empty());
  }
}

TEST(MdbUsageMaps, RefuseATableBeyondTheirReach) {
  CMdbPageFile file;
  file.Allocate();
  CMdbUsageMaps maps(file, file.NewDataPage(kJetNoOwner));
  try {
    maps.Write({3, 17 * static_cast<uint32_t>(kJetPagesPerMapPage)}, "Huge");
    ADD_FAILURE() << "no error";
  } catch (const SMdbBuildError& e) {
    EXPECT_EQ("table Huge spans more pages than a usage map covers", e.message);
  }
}

// Maps of many tables go on, past their first page, on pages of no owner.
TEST(MdbUsageMaps, OverflowTheirPageIntoANewOne) {
  CMdbPageFile file;
  file.Allocate();
  const uint32_t first = file.NewDataPage(kJetNoOwner);
  CMdbUsageMaps maps(file, first);
  std::vector<SMdbTableMaps> written;
  for (uint32_t t = 0; t < 60; ++t) written.push_back(maps.Write({100 + t}, "T"));
  EXPECT_NE(first, written.back().usage >> 8);
  EXPECT_EQ(kJetNoOwner, Get32(file.Page(written.back().usage >> 8) + kJetDataOwnerAt));
  for (uint32_t t = 0; t < written.size(); ++t)
    EXPECT_EQ(std::set<uint32_t>{100 + t}, ReadMap(file, written[t].usage).pages) << "table " << t;
}

}  // namespace
