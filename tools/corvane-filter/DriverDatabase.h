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

  // What the user gave, for messages: "the keyword database PATH" or "the
  // keyword list LIST".
  std::string Description() const;
  // Why the file would not load, where its first bytes tell; else empty.
  std::string Diagnose() const;

 private:
  std::string m_path;  // the database the library loads
  std::string m_list;
#ifndef _WIN32
  std::unique_ptr<CTempFileGuard> m_temporary;  // written from a keyword list
#endif
};
