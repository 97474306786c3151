#include "KeywordList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "Platform.h"
#include "Utf8.h"

namespace {

std::string TooLong(size_t characters) {
  return "is " + std::to_string(characters) + " characters long; a keyword holds at most " +
         std::to_string(kMaxKeywordLength);
}

// Why this line cannot be a keyword, or empty when it can. wide is room for
// the line's UTF-16, kept from line to line.
std::string LineProblem(std::string_view line, std::u16string& wide) {
  // Most lines of a large list are plain ASCII, which code page 936 holds
  // whole: only a NUL or the length can refuse them.
  bool ascii = true;
  for (char c : line) ascii &= static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    if (line.find('\0') != std::string_view::npos) return "contains a NUL character";
    if (line.size() > kMaxKeywordLength) return TooLong(line.size());
    return {};
  }
  if (!Utf8ToUtf16(line, wide)) return "not valid UTF-8";
  for (char16_t u : wide) {
    if (u == 0) return "contains a NUL character";
    if (u >= 0xD800 && u <= 0xDFFF) return "contains a character beyond U+FFFF, which keyword databases cannot hold";
  }
  if (wide.size() > kMaxKeywordLength) return TooLong(wide.size());
  // The filter matches in the ANSI code page (936); a character it lacks
  // would turn into '?' and match what it should not.
  BOOL usedDefault = FALSE;
  int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(wide.data()), static_cast<int>(wide.size()),
                              nullptr, 0, nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return "contains a character that code page 936 (GBK) lacks";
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
  const char* p = text.data();
  const char* const end = p + text.size();
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) p += 3;
  std::u16string wide;
  size_t number = 0;
  while (p < end) {
    const char* stop = p;
    while (stop < end && *stop != '\n' && *stop != '\r') ++stop;
    const std::string_view line(p, static_cast<size_t>(stop - p));
    p = stop;
    if (p < end) p += *p == '\r' && p + 1 < end && p[1] == '\n' ? 2 : 1;
    ++number;
    if (line.find_first_not_of(" \t\v\f") == std::string_view::npos) continue;
    std::string problem = LineProblem(line, wide);
    if (problem.empty()) keywords.emplace_back(line);
    else problems.push_back({number, std::move(problem)});
  }
}
