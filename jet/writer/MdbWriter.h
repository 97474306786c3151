// Writes Jet 4 (Access 2000) database files: tables of nullable typed columns,
// any number of rows, long values inline or on long-value pages, no indexes.
// Whatever a reader could not give back exactly is refused with a message.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "MdbTable.h"

class CMdbWriter {
 public:
  CMdbWriter();

  // The reference stays valid for the writer's life.
  CMdbTable& AddTable(std::string name, std::vector<SMdbColumnDef> columns);

  const std::deque<CMdbTable>& tables() const { return m_tables; }

  // The creation date in the header (default: now).
  void SetCreationDate(double oleDate) { m_creationDate = oleDate; }

  // The whole file in memory; false with a message when the tables cannot be
  // written as given.
  bool Build(std::vector<uint8_t>& file, std::string& error) const;

  // Builds, then writes path through a temporary file in its directory and a
  // rename, replacing what is there.
  bool Save(const std::string& path, std::string& error) const;

 private:
  std::deque<CMdbTable> m_tables;
  double m_creationDate;
};
