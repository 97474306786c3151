// corvane-keywords list: the keywords exactly as the filter loads them.
#include <cstdio>
#include <iostream>
#include <string>

#include "CodePage.h"
#include "Commands.h"
#include "KeywordLoad.h"
#include "Keywords.h"

const char kListHelp[] =
    "Loads the keyword list the way the filter does and prints it, one keyword\n"
    "per line in UTF-8, in the order the filter scans it: trimmed, empty ones\n"
    "and repeats kept. An empty keyword (which blocks every page) is shown as\n"
    "\"\"; a backslash, tab, line feed or carriage return inside a keyword is\n"
    "shown as \\\\, \\t, \\n or \\r.\n"
    "\n"
    "DB.mdb defaults to the filter's own database: $CORVANE_KEYWORDS_DB, else\n"
    "/etc/corvane/KeyWordsData.mdb. When the database cannot be loaded, the\n"
    "filter's warning is printed on standard error, then the database's name\n"
    "and the cause (the file's error, a file that is no Access database, a\n"
    "missing table or column, the reader program that could not be started),\n"
    "and the exit status is 1.\n"
    "\n"
    "Options:\n"
    "  -h, --help    show this help\n";

namespace {

std::string Shown(const std::string& keyword) {
  if (keyword.empty()) return "\"\"";
  std::string out;
  // Going byte by byte is fine for UTF-8, since the bytes of a multibyte character are all 0x80 or
  // above and cannot match these ASCII cases.
  for (char c : keyword) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

int RunList(const std::vector<std::string>& args) {
  std::string database;
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") {
      std::cout << "usage: corvane-keywords list [DB.mdb]\n\n" << kListHelp;
      return kExitOk;
    }
    if (!database.empty() || (arg.size() > 1 && arg[0] == '-')) {
      std::cerr << "usage: corvane-keywords list [DB.mdb]\n";
      return kExitUsage;
    }
    database = arg;
  }
  // The filter's own database unless one is named.
  const std::string path = database.empty() ? AnsiToUtf8(KeywordDatabasePath().GetString()) : database;

  const SKeywordLoad load = LoadKeywordList(path);
  std::string out;
  for (int i = 0; i < load.keywords.GetSize(); ++i) {
    out += Shown(AnsiToUtf8(load.keywords[i].GetString()));
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (std::fflush(stdout) != 0) return kExitFailed;
  if (load.Loaded()) return kExitOk;
  std::cerr << "[" << AnsiToUtf8(kKeywordWarningCaption) << "] " << AnsiToUtf8(KeywordLoadWarning(load.failure))
            << "\ncorvane-keywords: cannot load " << path << ": " << load.cause << "\n";
  return kExitFailed;
}
