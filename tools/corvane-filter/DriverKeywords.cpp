#include "DriverKeywords.h"

#include <utility>
#include <vector>

#include "KeywordLoad.h"
#include "Keywords.h"
#ifndef _WIN32
#include "KeywordList.h"

// The library's export for a host that loads the keyword list itself.
extern "C" HRESULT CorvaneUseKeywordList(const char* const* keywords, int count);
#endif

namespace {

#ifndef _WIN32
// The list goes through the rules corvane-keywords create applies, and each
// keyword is trimmed as the load trims a row.
bool ReadList(const std::string& path, CStringArray& keywords, std::string& error) {
  std::string text;
  if (!ReadKeywordListFile(path, text, error)) return false;
  std::vector<std::string> lines;
  std::vector<KeywordListProblem> problems;
  ParseKeywordList(text, lines, problems);
  if (!problems.empty()) {
    error = path + ":" + std::to_string(problems[0].line) + ": " + problems[0].message;
    return false;
  }
  std::string ansi;
  for (const std::string& line : lines) {
    Utf8ToAnsi(line, ansi);  // the rules let through only what code page 936 writes
    CString keyword(ansi.data(), ansi.size());
    AppendKeyword(keywords, keyword);
  }
  return true;
}
#endif

}  // namespace

bool LoadDriverKeywords(const std::string& database, const std::string& list, CStringArray& keywords,
                        std::string& error) {
  keywords = CStringArray();
#ifdef _WIN32
  if (!database.empty() || !list.empty()) {
    error = "on Windows the keyword database is the installed one; --db and --keywords are not available";
    return false;
  }
#else
  if (!list.empty()) return ReadList(list, keywords, error);
#endif
  const std::string path = database.empty() ? AnsiToUtf8(KeywordDatabasePath().GetString()) : database;
  SKeywordLoad load = LoadKeywordList(path);
  if (!load.Loaded()) {
    error = "cannot load the keyword database " + path + ": " + AnsiToUtf8(KeywordLoadWarning(load.failure)) + " (" +
            load.cause + "); with no keyword database every page would pass";
    return false;
  }
  keywords = std::move(load.keywords);
  return true;
}

bool UseDriverKeywords(const CStringArray& keywords, std::string& error) {
#ifdef _WIN32
  static_cast<void>(keywords);
  static_cast<void>(error);
#else
  std::vector<const char*> texts;
  for (int i = 0; i < keywords.GetSize(); ++i) texts.push_back(keywords[i].GetString());
  const HRESULT hr = CorvaneUseKeywordList(texts.data(), static_cast<int>(texts.size()));
  if (FAILED(hr)) {
    error = "the library did not take the keyword list: " + std::to_string(hr);
    return false;
  }
#endif
  return true;
}
