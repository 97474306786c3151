// Rows of one owner, added to its current data page while they fit, each
// time to a new page when not.
#pragma once

#include <cstdint>
#include <vector>

#include "MdbPageFile.h"

class CMdbRowSink {
 public:
  // pages, when given, collects the pages the sink opens.
  CMdbRowSink(CMdbPageFile& file, uint32_t owner, std::vector<uint32_t>* pages = nullptr)
      : m_file(file), m_owner(owner), m_pages(pages) {}

  // Makes page, a data page of the owner, the current one.
  void Use(uint32_t page) {
    m_page = page;
    m_open = true;
  }

  // The row's pointer.
  uint32_t Add(const std::vector<uint8_t>& row) {
    if (!m_open || !m_file.Fits(m_page, row.size())) {
      m_page = m_file.NewDataPage(m_owner);
      m_open = true;
      if (m_pages) m_pages->push_back(m_page);
    }
    return m_file.AddRow(m_page, row.data(), row.size());
  }

 private:
  CMdbPageFile& m_file;
  uint32_t m_owner;
  std::vector<uint32_t>* m_pages;
  uint32_t m_page = 0;
  bool m_open = false;
};
