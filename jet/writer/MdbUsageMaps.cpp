/*
 * Records which pages hold a table's rows as a bitmap, kept either in the map row itself or on
 * separate pages the row points to. The span from first to last page decides the form, so the page
 * list must be ascending. Both maps of a table go through the same row sink, which returns the
 * pointers the definition needs.
 */
#include "MdbUsageMaps.h"

#include "LittleEndian.h"
#include "MdbBuildError.h"

namespace {

constexpr size_t kMapBitmapBytes = 64;  // a type 0 map covers 512 pages
constexpr size_t kMapPagesPerRow = 17;  // a type 1 map points to 17 map pages

// A type 0 map of pages from first, its bitmap empty.
std::vector<uint8_t> InlineMap(uint32_t first) {
  std::vector<uint8_t> map(5 + kMapBitmapBytes, 0);
  map[0] = kJetInlineMap;
  Put32(map.data() + 1, first);
  return map;
}

}  // namespace

SMdbTableMaps CMdbUsageMaps::Write(const std::vector<uint32_t>& pages, const std::string& table) {
  SMdbTableMaps maps;
  maps.usage = m_rows.Add(UsageMap(pages, table));
  // Nothing is marked as having free space: there is nothing to reuse.
  maps.free = m_rows.Add(InlineMap(pages.empty() ? 0 : pages.front()));
  return maps;
}

std::vector<uint8_t> CMdbUsageMaps::UsageMap(const std::vector<uint32_t>& pages, const std::string& table) {
  const uint32_t first = pages.empty() ? 0 : pages.front();
  const uint32_t last = pages.empty() ? 0 : pages.back();
  // With first page 10, last page 521 still fits the row (511 < 512), but 522 does not.
  if (last - first < kMapBitmapBytes * 8) {
    std::vector<uint8_t> map = InlineMap(first);
    // With first page 10, page 13 sets bit 3 of the first bitmap byte.
    for (uint32_t p : pages) map[5 + (p - first) / 8] |= static_cast<uint8_t>(1u << ((p - first) % 8));
    return map;
  }
  if (last / kJetPagesPerMapPage >= kMapPagesPerRow)
    FailMdbBuild("table " + table + " spans more pages than a usage map covers");
  std::vector<uint8_t> map(1 + 4 * kMapPagesPerRow, 0);
  map[0] = kJetMapOfPages;
  std::vector<uint32_t> mapPages(kMapPagesPerRow, 0);
  for (uint32_t p : pages) {
    const size_t k = p / kJetPagesPerMapPage;
    // Page 0 is the file header, so 0 can mean that no map page exists yet. Ranges without pages
    // keep a pointer of 0.
    if (!mapPages[k]) {
      mapPages[k] = m_file.Allocate();
      uint8_t* m = m_file.Page(mapPages[k]);
      m[0] = kJetUsageMapPage;
      m[1] = kJetPageMark;
      Put32(map.data() + 1 + 4 * k, mapPages[k]);
    }
    const size_t bit = p % kJetPagesPerMapPage;
    m_file.Page(mapPages[k])[kJetMapPageBitsAt + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  }
  return map;
}
