// The keyword load: a database path in, the keyword list or the failure with
// its cause out. Every front end loads through it; the COM filter's
// process-wide list and its warnings (Keywords.h) are a layer over it.
#pragma once

#include <string>

#include "Platform.h"

// The two ways a load fails, as the filter tells its user.
enum class EKeywordLoadFailure {
  kNone,
  kCannotConnect,  // the database cannot be opened
  kCannotQuery,    // it opened, but the statement cannot be run on it
};

struct SKeywordLoad {
  EKeywordLoadFailure failure = EKeywordLoadFailure::kNone;
  // Narrow strings of the ANSI code page, trimmed, in database row order;
  // empty strings and repeats kept. Empty after a failure.
  CStringArray keywords;
  // After a failure, why (UTF-8), in words that follow the database's name:
  // "No such file or directory", "it is not an Access (Jet 3 or Jet 4)
  // database", "Column KeyWord not found", "the reader program
  // /usr/lib/x86_64-linux-gnu/corvane/corvane-mdb-reader cannot be started:
  // No such file or directory".
  std::string cause;

  bool Loaded() const { return failure == EKeywordLoadFailure::kNone; }
};

// Reads every row of the keyword table of the Access database at path
// (UTF-8), with no state of its own: loads may run on several threads at
// once. Out of memory either fails the load the same way or lets
// std::bad_alloc out.
SKeywordLoad LoadKeywordList(const std::string& path);

// Adds a row's text to keywords as the load does: text loses its leading and
// trailing white space, and a copy of what is left, however empty, is added.
void AppendKeyword(CStringArray& keywords, CString& text);

// The filter's warning for a failure, in the ANSI code page: "关键字数据库无法
// 连接！" (the keyword database cannot be connected to) or "关键字数据库不正确！"
// (the keyword database is not correct); and the caption it shows them under.
const char* KeywordLoadWarning(EKeywordLoadFailure failure);
extern const char kKeywordWarningCaption[];
