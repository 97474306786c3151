// A table's definition (TDEF) as readers find it from the catalog: its row
// count, column entries and names, and where its usage maps are. No indexes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "MdbPageFile.h"
#include "MdbTableLayout.h"
#include "MdbUsageMaps.h"

// The pages the definition of table takes.
size_t MdbTableDefinitionPages(const SMdbTableLayout& table);

// Writes the definition on pages, as many as MdbTableDefinitionPages gave,
// each pointing to the next.
void WriteMdbTableDefinition(const SMdbTableLayout& table, uint32_t rowCount, const SMdbTableMaps& maps,
                             const std::vector<uint32_t>& pages, CMdbPageFile& file);
