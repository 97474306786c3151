// Memo and OLE values: the 12-byte header a row keeps for each, and the
// value itself inline, as one row of a long-value page, or as a chain of
// rows, one page each.
#pragma once

#include <cstdint>
#include <vector>

#include "MdbPageFile.h"
#include "MdbRowSink.h"

class CMdbLongValueWriter {
 public:
  explicit CMdbLongValueWriter(CMdbPageFile& file) : m_file(file), m_rows(file, kJetLongValueOwner) {}

  // Appends to row the header of data, then data when inlineValue; otherwise
  // writes data out to long-value pages first.
  void Append(const std::vector<uint8_t>& data, bool inlineValue, std::vector<uint8_t>& row);

 private:
  CMdbPageFile& m_file;
  CMdbRowSink m_rows;  // values of a row each, sharing pages
  std::vector<uint8_t> m_chunk;
};
