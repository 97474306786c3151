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
  // Why the last load failed; empty after one that succeeded.
  std::string LastFailure() const;

 private:
  bool Fail(const std::string& reason, std::string& out);

  mutable std::mutex m_lock;  // guards m_current and m_lastFailure
  std::mutex m_loading;       // one load at a time: the store's list is shared
  std::shared_ptr<const CKeywordSet> m_current;
  std::string m_lastFailure;
};
