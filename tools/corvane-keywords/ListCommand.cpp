// corvane-keywords list: the keywords exactly as the filter loads them.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "Commands.h"
#include "Keywords.h"
#include "MessageBoxHook.h"

const char kListHelp[] =
    "Loads the keyword list the way the filter does and prints it, one keyword\n"
    "per line in UTF-8, in the order the filter scans it: trimmed, empty ones\n"
    "and repeats kept. An empty keyword (which blocks every page) is shown as\n"
    "\"\"; a backslash, tab, line feed or carriage return inside a keyword is\n"
    "shown as \\\\, \\t, \\n or \\r.\n"
    "\n"
    "DB.mdb defaults to $CORVANE_KEYWORDS_DB, else /etc/corvane/KeyWordsData.mdb.\n"
    "When the database cannot be opened or read, the filter's warning is\n"
    "printed on standard error and the exit status is 1.\n"
    "\n"
    "Options:\n"
    "  -h, --help    show this help\n";

namespace {

bool g_bWarned = false;

int WINAPI RecordingMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  g_bWarned = true;
  return MessageBoxA(owner, text, caption, type);
}

std::string Shown(const std::string& keyword) {
  if (keyword.empty()) return "\"\"";
  std::string out;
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
  if (!database.empty()) setenv("CORVANE_KEYWORDS_DB", database.c_str(), 1);

  g_pfnMessageBox = &RecordingMessageBox;
  EnsureKeywordsLoaded();
  std::string out;
  for (int i = 0; i < g_keywords.GetSize(); ++i) {
    out += Shown(AnsiToUtf8(g_keywords[i].GetString()));
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (std::fflush(stdout) != 0) return kExitFailed;
  return g_bWarned ? kExitFailed : kExitOk;
}
