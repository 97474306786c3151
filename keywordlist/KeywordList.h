// The administrator's keyword list: UTF-8 text, one keyword per line.
#pragma once

#include <string>
#include <vector>

struct KeywordListProblem {
  size_t line;  // 1-based
  std::string message;
};

// Splits text into keywords. A line ends at LF, CR LF or CR alone. A UTF-8
// byte order mark at the very start is dropped. A line that is empty or holds
// only spaces and tabs is no keyword (the load would make it an empty one,
// which blocks every page); every other line stays exactly as given, white
// space included. Lines that cannot be keywords are reported with their
// numbers and the list is then incomplete.
void ParseKeywordList(const std::string& text, std::vector<std::string>& keywords,
                      std::vector<KeywordListProblem>& problems);

constexpr size_t kMaxKeywordLength = 255;  // what a Text column holds

// The whole of the list file at path, or of standard input for "-". false
// with a message naming the file and the cause when it cannot be read to its
// end: a directory, an I/O error, a closed standard input.
bool ReadKeywordListFile(const std::string& path, std::string& text, std::string& error);
