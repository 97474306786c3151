#include "DriverDatabase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "JetFormat.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>


#include <cerrno>
#include <cstring>

#include "KeywordList.h"
#include "Keywords.h"
#include "MdbWriter.h"
#include "TempFileGuard.h"
#endif

namespace {

#ifndef _WIN32
// stat follows symbolic links, so a link to a regular file passes, while a directory or a dangling
// link does not.
bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The list goes through the same rules and writer as corvane-keywords create.
// The database lives only as long as this process, in a file no one else
// opens: written plainly, never flushed to disk, whose wait for the journal
// would be a wait for every other writer on the file system.
bool WriteListDatabase(const std::string& listPath, CTempFileGuard& db, std::string& error) {
  std::string text;
  if (!ReadKeywordListFile(listPath, text, error)) return false;
  std::vector<std::string> keywords;
  std::vector<KeywordListProblem> problems;
  ParseKeywordList(text, keywords, problems);
  if (!problems.empty()) {
    error = listPath + ":" + std::to_string(problems[0].line) + ": " + problems[0].message;
    return false;
  }
  CMdbWriter writer;
  CMdbTable& table = writer.AddTable("KeyWords", {SMdbColumnDef::Text("KeyWord", kMaxKeywordLength)});
  table.Reserve(keywords.size());
  for (std::string& k : keywords) table.AddRow(CMdbValue::Text(std::move(k)));
  std::vector<uint8_t> bytes;
  if (!writer.Build(bytes, error)) return false;
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(db.Fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "cannot write " + db.Name() + ": " + std::strerror(n < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (!db.Close()) {
    error = "cannot write " + db.Name() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
#endif

}  // namespace

// Defined here, where CTempFileGuard is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
CDriverDatabase::~CDriverDatabase() = default;

bool CDriverDatabase::Prepare(const std::string& dbPath, const std::string& keywordList,
                              std::string& error) {
#ifdef _WIN32
  if (!dbPath.empty() || !keywordList.empty()) {
    error = "on Windows the keyword database is the installed one; --db and --keywords are "
            "not available";
    return false;
  }
  m_path = "C:\\Program Files\\Corvane\\KeyWordsData.mdb";
  return true;
#else
  std::string path = dbPath;
  if (!keywordList.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/corvane-keywords-XXXXXX.mdb";
    // 4 is the length of the ".mdb" after the Xs.
    m_temporary = std::make_unique<CTempFileGuard>(pattern, 4);
    if (!m_temporary->Open()) {
      error = std::string("cannot create a temporary database: ") + std::strerror(errno);
      return false;
    }
    if (!WriteListDatabase(keywordList, *m_temporary, error)) return false;
    path = m_temporary->Name();
  } else if (path.empty()) {
    const char* env = std::getenv("CORVANE_KEYWORDS_DB");
    path = env != nullptr && *env != '\0' ? env : kNativeKeywordDatabasePath;
  }
  if (!IsRegularFile(path)) {
    error = "no keyword database at " + path + " (give --db PATH or --keywords LIST)";
    return false;
  }
  setenv("CORVANE_KEYWORDS_DB", path.c_str(), 1);
  m_path = path;
  m_list = keywordList;
  return true;
#endif
}

std::string CDriverDatabase::Description() const {
  if (!m_list.empty()) return "the keyword list " + m_list;
  return "the keyword database " + m_path;
}

std::string CDriverDatabase::Diagnose() const {
  if (m_path.empty()) return std::string();
  std::ifstream file(m_path, std::ios::binary);
  if (!file) return "it cannot be opened";
  char header[kJetVersionAt + 1] = {};
  file.read(header, sizeof header);
  if (file.gcount() < static_cast<std::streamsize>(sizeof header) ||
      std::memcmp(header + kJetSignatureAt, kJetSignature, sizeof kJetSignature) != 0) {
    return "it is not a Jet (.mdb) database";
  }
  const long long pageSize = static_cast<long long>(JetPageSize(static_cast<uint8_t>(header[kJetVersionAt])));
  file.clear();
  file.seekg(0, std::ios::end);
  const long long size = static_cast<long long>(file.tellg());
  if (size < 2 * pageSize || size % pageSize != 0) {
    return "it is truncated: " + std::to_string(size) + " bytes, not whole pages of " +
           std::to_string(pageSize);
  }
  return std::string();
}
