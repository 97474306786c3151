/*
 * Builds the empty MSysObjects table and later fills it with a row for the container and one per
 * table, passing row values by position, so their order has to match the columns given in
 * MdbCatalog.
 */
#include "MdbCatalog.h"

#include "JetFormat.h"

namespace {

void AddEntry(CMdbTable& catalog, uint32_t id, uint32_t parent, const std::string& name, int type, uint32_t flags,
              double created) {
  catalog.AddRow({CMdbValue::Integer(static_cast<int32_t>(id)), CMdbValue::Integer(static_cast<int32_t>(parent)),
                  CMdbValue::Text(name), CMdbValue::Integer(type), CMdbValue::DateTime(created),
                  CMdbValue::DateTime(created), CMdbValue::Integer(static_cast<int32_t>(flags)), CMdbValue::Null()});
}

}  // namespace

CMdbTable MdbCatalog() {
  return CMdbTable("MSysObjects",
                   {SMdbColumnDef::Of("Id", EMdbType::kLong), SMdbColumnDef::Of("ParentId", EMdbType::kLong),
                    SMdbColumnDef::Text("Name", 128), SMdbColumnDef::Of("Type", EMdbType::kInteger),
                    SMdbColumnDef::Of("DateCreate", EMdbType::kDateTime),
                    SMdbColumnDef::Of("DateUpdate", EMdbType::kDateTime), SMdbColumnDef::Of("Flags", EMdbType::kLong),
                    SMdbColumnDef::Of("LvProp", EMdbType::kOle)});
}

// definitionPages runs parallel to tables and needs at least as many entries: the page at index i
// becomes the Id of tables[i]. Each table row takes the container's Id as its ParentId, which ties
// the table to it.
void AddMdbCatalogRows(CMdbTable& catalog, const std::vector<SMdbTableLayout>& tables,
                       const std::vector<uint32_t>& definitionPages, double creationDate) {
  AddEntry(catalog, kJetTablesContainerId, kJetTablesContainerParentId, "Tables", kJetContainerObject,
           kJetSystemObject, creationDate);
  for (size_t i = 0; i < tables.size(); ++i)
    AddEntry(catalog, definitionPages[i], kJetTablesContainerId, tables[i].name, kJetTableObject,
             tables[i].system ? kJetSystemObject : 0, creationDate);
}
