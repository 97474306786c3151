#include "DriverDatabase.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "KeywordDatabase.h"
#endif

namespace {

#ifndef _WIN32
const char kDefaultPath[] = "/etc/corvane/KeyWordsData.mdb";

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
#endif

}  // namespace

CDriverDatabase::~CDriverDatabase() {
  if (!m_temporary.empty()) std::remove(m_temporary.c_str());
}

bool CDriverDatabase::Prepare(const std::string& dbPath, const std::string& keywordList,
                              std::string& error) {
#ifdef _WIN32
  if (!dbPath.empty() || !keywordList.empty()) {
    error = "on Windows the keyword database is the installed one; --db and --keywords are "
            "not available";
    return false;
  }
  return true;
#else
  std::string path = dbPath;
  if (!keywordList.empty()) {
    std::ifstream list(keywordList, std::ios::binary);
    if (!list) {
      error = "cannot open keyword list " + keywordList;
      return false;
    }
    char name[] = "/tmp/corvane-keywords-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
      error = "cannot create a temporary database";
      return false;
    }
    close(fd);
    m_temporary = name;
    if (!WriteKeywordDatabase(list, m_temporary, /*overwrite=*/true, error)) {
      error = keywordList + ": " + error;
      return false;
    }
    path = m_temporary;
  } else if (path.empty()) {
    const char* env = std::getenv("CORVANE_KEYWORDS_DB");
    path = env != nullptr && *env != '\0' ? env : kDefaultPath;
  }
  if (!IsRegularFile(path)) {
    error = "no keyword database at " + path + " (give --db PATH or --keywords LIST)";
    return false;
  }
  setenv("CORVANE_KEYWORDS_DB", path.c_str(), 1);
  return true;
#endif
}
