#include "DriverDatabase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "JetHeader.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>

#include "AtomicFile.h"
#include "KeywordList.h"
#include "MdbWriter.h"
#endif

namespace {

#ifndef _WIN32
const char kDefaultPath[] = "/etc/corvane/KeyWordsData.mdb";

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The list goes through the same rules and writer as corvane-keywords create.
bool WriteListDatabase(const std::string& listPath, const std::string& dbPath, std::string& error) {
  std::ifstream list(listPath, std::ios::binary);
  if (!list) {
    error = "cannot open keyword list " + listPath;
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
  std::vector<std::string> keywords;
  std::vector<KeywordListProblem> problems;
  ParseKeywordList(text, keywords, problems);
  if (!problems.empty()) {
    error = listPath + ":" + std::to_string(problems[0].line) + ": " + problems[0].message;
    return false;
  }
  MdbWriter writer;
  MdbTable& table = writer.AddTable("KeyWords", {MdbColumnDef::Text("KeyWord", kMaxKeywordLength)});
  for (std::string& k : keywords) table.AddRow({MdbValue::Text(std::move(k))});
  std::vector<uint8_t> bytes;
  return writer.Build(bytes, error) && WriteFileAtomically(dbPath, bytes, true, error);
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
  m_path = "C:\\Program Files\\Corvane\\KeyWordsData.mdb";
  return true;
#else
  std::string path = dbPath;
  if (!keywordList.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/corvane-keywords-XXXXXX.mdb";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemps(name.data(), 4);
    if (fd < 0) {
      error = "cannot create a temporary database";
      return false;
    }
    close(fd);
    m_temporary = name.data();
    if (!WriteListDatabase(keywordList, m_temporary, error)) return false;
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
  const long long pageSize = header[kJetVersionAt] == 0 ? 2048 : 4096;
  file.clear();
  file.seekg(0, std::ios::end);
  const long long size = static_cast<long long>(file.tellg());
  if (size < 2 * pageSize || size % pageSize != 0) {
    return "it is truncated: " + std::to_string(size) + " bytes, not whole pages of " +
           std::to_string(pageSize);
  }
  return std::string();
}
