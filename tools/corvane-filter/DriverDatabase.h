// Which keyword database the filter loads: a given file, or a temporary one
// written from a keyword list so the real loading path runs on it.
#pragma once

#include <memory>
#include <string>

class CTempFileGuard;

class CDriverDatabase {
 public:
  CDriverDatabase() = default;
  ~CDriverDatabase();  // removes a temporary database
  CDriverDatabase(const CDriverDatabase&) = delete;
  CDriverDatabase& operator=(const CDriverDatabase&) = delete;

  // dbPath or keywordList may be empty (not both given). Points the library at
  // the database before its first Start; fails with a message when there is none.
  bool Prepare(const std::string& dbPath, const std::string& keywordList, std::string& error);

 private:
#ifndef _WIN32
  std::unique_ptr<CTempFileGuard> m_temporary;  // written from a keyword list
#endif
};
