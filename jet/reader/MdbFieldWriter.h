// libmdb's fields as the cells ADO would give: the column's Access type
// decides the variant type, and text, memo and OLE values are followed to
// their bytes.
#pragma once

#include <string>
#include <vector>

#include <glib.h>  // before mdbtools.h: it includes glib inside extern "C"
#include <mdbtools.h>

#include "RowWireWriter.h"

class CMdbFieldWriter {
 public:
  CMdbFieldWriter(CRowWireWriter& out, MdbHandle* mdb);
  CMdbFieldWriter(const CMdbFieldWriter&) = delete;
  CMdbFieldWriter& operator=(const CMdbFieldWriter&) = delete;

  // Writes the cell of field, cracked from a row in the page buffer; false
  // when its bytes are not what its column says they are.
  bool Write(MdbColumn* col, const MdbField& field);

 private:
  void Text(const unsigned char* p, size_t size);

  CRowWireWriter& m_out;
  MdbHandle* m_mdb;
  std::u16string m_text;             // kept across rows: no allocation a row
  std::vector<unsigned char> m_long;
};
