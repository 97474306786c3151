// The list every request of this process scans with. A load builds a whole
// new list aside and swaps it in; a request keeps the list it started with.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "KeywordSet.h"

class CKeywordListHolder {
 public:
  // Loads the keyword database at database (UTF-8) and builds its list,
  // changing nothing in force. Null on failure, with reason (UTF-8) saying
  // why: the filter's warning, the database and the cause. A table without a
  // row is a failure too (a half-written file, a wrong path) unless
  // allowEmpty. Reads may run at the same time.
  std::shared_ptr<const CKeywordSet> Read(const std::string& database, bool allowEmpty, std::string& reason);
  // A list read replaces the current one, which comes back for the caller to
  // let go of outside any lock: freeing a large list takes a while. A failed
  // read leaves the current one and is what LastFailure says.
  std::shared_ptr<const CKeywordSet> PutInForce(std::shared_ptr<const CKeywordSet> list);
  void RecordFailure(const std::string& reason);
  // Read, then PutInForce or RecordFailure.
  bool Load(const std::string& database, std::string& reason, bool allowEmpty = false);

  // The list now in force; null until a load has succeeded.
  std::shared_ptr<const CKeywordSet> Current() const;
  // Why the last load failed; empty after one that succeeded.
  std::string LastFailure() const;

 private:
  mutable std::mutex m_lock;  // guards m_current and m_lastFailure
  std::shared_ptr<const CKeywordSet> m_current;
  std::string m_lastFailure;
};
