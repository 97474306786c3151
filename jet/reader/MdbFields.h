// A libmdb field as the cell ADO would give: the column's Access type decides
// the variant type, and text, memo and OLE values are followed to their bytes.
#pragma once

#include <glib.h>  // before mdbtools.h: it includes glib inside extern "C"
#include <mdbtools.h>

#include "RowWire.h"

// Writes the cell of field (cracked from the row in mdb's page buffer) to
// out; false when its bytes are not what its column says they are.
bool WriteMdbField(CRowWireWriter& out, MdbHandle* mdb, MdbColumn* col, const MdbField& field);
