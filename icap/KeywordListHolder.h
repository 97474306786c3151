// The list every request of this process scans with. A load builds a whole
// new list aside and swaps it in; a request keeps the list it started with.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "KeywordSet.h"

class CKeywordListHolder {
 public:
  // Reads the keyword store. On success the new list replaces the current
  // one; on failure the current one stays and reason says why (UTF-8).
  bool Load(std::string& reason);
  // The list now in force; null until a load has succeeded.
  std::shared_ptr<const CKeywordSet> Current() const;

 private:
  mutable std::mutex m_lock;  // guards m_current
  std::mutex m_loading;       // one load at a time: the store's list is shared
  std::shared_ptr<const CKeywordSet> m_current;
};
