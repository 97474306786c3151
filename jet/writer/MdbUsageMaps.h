// The usage maps of the tables: for each, which pages hold its rows, and an
// empty map of pages with free space, as rows on map pages of no owner. A
// table whose pages span fewer than 512 has its bitmap in the row (type 0);
// a larger one gets usage-map pages, the row pointing to them (type 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MdbPageFile.h"
#include "MdbRowSink.h"

// Row pointers, for the table's definition.
struct SMdbTableMaps {
  uint32_t usage = 0;
  uint32_t free = 0;
};

class CMdbUsageMaps {
 public:
  // Starts its rows on page, an empty data page of kJetNoOwner.
  CMdbUsageMaps(CMdbPageFile& file, uint32_t page) : m_file(file), m_rows(file, kJetNoOwner) { m_rows.Use(page); }

  // The maps of a table whose rows are on pages, in ascending order; throws
  // SMdbBuildError naming table when they span more than a map covers.
  SMdbTableMaps Write(const std::vector<uint32_t>& pages, const std::string& table);

 private:
  std::vector<uint8_t> UsageMap(const std::vector<uint32_t>& pages, const std::string& table);

  CMdbPageFile& m_file;
  CMdbRowSink m_rows;
};
