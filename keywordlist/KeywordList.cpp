#include "KeywordList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform.h"
#include "Utf8.h"

namespace {

// Why this line cannot be a keyword, or empty when it can.
std::string LineProblem(const std::string& line) {
  std::u16string text;
  if (!Utf8ToUtf16(line, text)) return "not valid UTF-8";
  for (char16_t u : text) {
    if (u == 0) return "contains a NUL character";
    if (u >= 0xD800 && u <= 0xDFFF) return "contains a character beyond U+FFFF, which keyword databases cannot hold";
  }
  if (text.size() > kMaxKeywordLength)
    return "is " + std::to_string(text.size()) + " characters long; a keyword holds at most " +
           std::to_string(kMaxKeywordLength);
  // The filter matches in the ANSI code page (936); a character it lacks
  // would turn into '?' and match what it should not.
  if (!text.empty()) {
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()),
                                nullptr, 0, nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return "contains a character that code page 936 (GBK) lacks";
  }
  return {};
}

}  // namespace

bool ReadKeywordListFile(const std::string& path, std::string& text, std::string& error) {
  text.clear();
  const bool standardInput = path == "-";
  const std::string name = standardInput ? "standard input" : path;
  auto fail = [&](int code) {
    error = "cannot read " + name + ": " + std::strerror(code);
    text.clear();
    return false;
  };
  int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  struct stat info;
  int code = 0;
  if (fstat(fd, &info) != 0) {
    code = errno;
  } else if (S_ISDIR(info.st_mode)) {
    code = EISDIR;
  } else {
    char buffer[65536];
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) code = errno;
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  if (!standardInput) close(fd);
  return code == 0 || fail(code);
}

void ParseKeywordList(const std::string& text, std::vector<std::string>& keywords,
                      std::vector<KeywordListProblem>& problems) {
  size_t pos = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  size_t number = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    size_t next = end;
    if (end == std::string::npos) end = next = text.size();
    else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') next = end + 2;
    else next = end + 1;
    std::string line = text.substr(pos, end - pos);
    pos = next;
    ++number;
    if (line.find_first_not_of(" \t\v\f") == std::string::npos) continue;
    std::string problem = LineProblem(line);
    if (problem.empty()) keywords.push_back(std::move(line));
    else problems.push_back({number, std::move(problem)});
  }
}
