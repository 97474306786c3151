#include "KeywordList.h"

#include "Utf8.h"
#include "Platform.h"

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

void ParseKeywordList(const std::string& text, std::vector<std::string>& keywords,
                      std::vector<KeywordListProblem>& problems) {
  size_t pos = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  size_t number = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    else if (end > pos && text[end - 1] == '\r') --end;
    std::string line = text.substr(pos, end - pos);
    ++number;
    std::string problem = LineProblem(line);
    if (problem.empty()) keywords.push_back(std::move(line));
    else problems.push_back({number, std::move(problem)});
    pos = next;
  }
}
