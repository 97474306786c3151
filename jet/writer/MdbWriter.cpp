/*
 * Assembles a complete database file in memory from the tables added, and saves it on request.
 * Pages are reserved in a fixed order, then rows are written, and definitions come after them
 * because they hold row counts and usage maps known only by then. Layouts and page records run in
 * parallel, with the catalog at index 0. Problems found on the way are thrown as SMdbBuildError
 * and become a message in Build.
 */
#include "MdbWriter.h"

#include <chrono>
#include <limits>
#include <new>

#include "AtomicFile.h"
#include "JetHeader.h"
#include "MdbBuildError.h"
#include "MdbCatalog.h"
#include "MdbLongValueWriter.h"
#include "MdbPageFile.h"
#include "MdbRowEncoder.h"
#include "MdbRowSink.h"
#include "MdbTableDefinition.h"
#include "MdbTableLayout.h"
#include "MdbUsageMaps.h"

namespace {

// Where a table went in the file.
struct STablePages {
  std::vector<uint32_t> definition;
  std::vector<uint32_t> rows;  // its data pages, in ascending order
  uint32_t rowCount = 0;
};

void WriteRows(const SMdbTableLayout& table, CMdbRowEncoder& encoder, CMdbPageFile& file, STablePages& pages) {
  const std::vector<std::vector<CMdbValue>>& rows = table.table->rows();
  // The row count must fit a signed 32-bit number, although the field here is unsigned.
  if (rows.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    FailMdbBuild("table " + table.name + " has too many rows");
  // The rows name the table's first definition page as their owner, so that page must be allocated
  // before any row is written.
  CMdbRowSink sink(file, pages.definition.front(), &pages.rows);
  for (size_t r = 0; r < rows.size(); ++r) sink.Add(encoder.Encode(table, rows[r], r + 1));
  pages.rowCount = static_cast<uint32_t>(rows.size());
}

std::vector<uint8_t> BuildFile(const std::deque<CMdbTable>& tables, double creationDate) {
  CMdbTable catalog = MdbCatalog();
  const std::vector<SMdbTableLayout> layouts = LayOutMdbTables(catalog, tables);

  CMdbPageFile file;
  file.Allocate();                                          // 0: the header
  CMdbUsageMaps maps(file, file.NewDataPage(kJetNoOwner));  // 1: the usage maps
  // Then the definitions, the catalog's first: page 2, where readers look.
  std::vector<STablePages> placed(layouts.size());
  std::vector<uint32_t> definitionPages;
  for (size_t i = 0; i < layouts.size(); ++i) {
    // Only reserved here. The count must equal what the definition will fill later, as it is not
    // extended afterwards.
    for (size_t n = MdbTableDefinitionPages(layouts[i]); n > 0; --n) placed[i].definition.push_back(file.Allocate());
    definitionPages.push_back(placed[i].definition.front());
  }

  CMdbLongValueWriter longValues(file);
  CMdbRowEncoder encoder(longValues);
  for (size_t i = 1; i < layouts.size(); ++i) WriteRows(layouts[i], encoder, file, placed[i]);
  // The catalog's rows need the definition pages chosen above. Its layout points to this same
  // object, so WriteRows below sees the rows added now.
  AddMdbCatalogRows(catalog, layouts, definitionPages, creationDate);
  WriteRows(layouts[0], encoder, file, placed[0]);

  for (size_t i = 0; i < layouts.size(); ++i) {
    const SMdbTableMaps tableMaps = maps.Write(placed[i].rows, layouts[i].name);
    WriteMdbTableDefinition(layouts[i], placed[i].rowCount, tableMaps, placed[i].definition, file);
  }
  WriteJet4Header(file.Page(0), creationDate);
  return file.TakeBytes();
}

double OleNow() {
  using namespace std::chrono;
  double seconds = duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
  // 25569 is the day number of 1970-01-01 counted from 1899-12-30, so noon on that day gives
  // 25569.5.
  return 25569.0 + seconds / 86400.0;
}

}  // namespace

CMdbWriter::CMdbWriter() : m_creationDate(OleNow()) {}

CMdbTable& CMdbWriter::AddTable(std::string name, std::vector<SMdbColumnDef> columns) {
  // A deque does not move its elements when it grows at the end, so references handed out earlier
  // stay valid. A vector would break them.
  m_tables.emplace_back(std::move(name), std::move(columns));
  return m_tables.back();
}

bool CMdbWriter::Build(std::vector<uint8_t>& file, std::string& error) const {
  try {
    // Assigned only once the build has succeeded, so a failure caught below leaves the caller's
    // vector as it was.
    file = BuildFile(m_tables, m_creationDate);
    return true;
  } catch (const SMdbBuildError& e) {
    error = e.message;
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  }
  return false;
}

bool CMdbWriter::Save(const std::string& path, std::string& error) const {
  std::vector<uint8_t> file;
  // A failed build returns before path is touched.
  return Build(file, error) && WriteFileAtomically(path, file, true, error);
}
