// The catalog, MSysObjects: the system table through which readers find
// every table, with a row for the Tables container and one for each table.
#pragma once

#include <cstdint>
#include <vector>

#include "MdbTable.h"
#include "MdbTableLayout.h"

// The catalog with the columns readers need of it, and no rows yet.
CMdbTable MdbCatalog();

// Adds to catalog the container's row, then a row for each of tables (the
// catalog among them), whose Id is its definition page.
void AddMdbCatalogRows(CMdbTable& catalog, const std::vector<SMdbTableLayout>& tables,
                       const std::vector<uint32_t>& definitionPages, double creationDate);
