// Where a keyword database keeps its keywords: one Text column of one table.
// The loader reads them there; corvane-keywords create writes them there.
#pragma once

#include <string>

constexpr char kKeywordTable[] = "KeyWords";
constexpr char kKeywordColumn[] = "KeyWord";

// The statement the loader runs: "Select [KeyWord] From KeyWords".
inline std::string KeywordQuery() { return std::string("Select [") + kKeywordColumn + "] From " + kKeywordTable; }
