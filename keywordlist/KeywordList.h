// The administrator's keyword list: UTF-8 text, one keyword per line.
#pragma once

#include <string>
#include <vector>

struct KeywordListProblem {
  size_t line;  // 1-based
  std::string message;
};

// Splits text into keywords. A line ends at LF; a CR just before the LF is
// part of the line end, so CR LF files read the same. A UTF-8 byte order mark
// at the very start is dropped. Everything else stays exactly as given,
// white space included. An empty last line (after a final line end) is not a
// keyword. Lines that cannot be keywords are reported with their numbers and
// the list is then incomplete.
void ParseKeywordList(const std::string& text, std::vector<std::string>& keywords,
                      std::vector<KeywordListProblem>& problems);

constexpr size_t kMaxKeywordLength = 255;  // what a Text column holds
