// corvane-keywords create: a new keyword database from a list.
#include <iostream>
#include <unistd.h>

#include "AtomicFile.h"
#include "Commands.h"
#include "KeywordList.h"
#include "KeywordTable.h"
#include "MdbWriter.h"

// Turns a keyword list into a database in stages, each of which must succeed before the next:
// parse arguments, refuse an existing target, read the whole list, parse it, build the database
// image in memory, write it out. The target is touched only in the last stage, so each earlier
// return leaves it as it was. Bad arguments and unreadable input return 2, the other failures
// return 1.
const char kCreateHelp[] =
    "Writes a new keyword database DB.mdb (table KeyWords, Text column KeyWord)\n"
    "from LIST, or from standard input when LIST is absent or \"-\".\n"
    "\n"
    "LIST is UTF-8 text with one keyword per line. Lines end with LF, CR LF or\n"
    "CR; only that line end is removed: spaces and tabs stay part of the\n"
    "keyword. Empty lines and lines of nothing but spaces and tabs are skipped.\n"
    "A byte order mark at the start is ignored. A keyword holds at most 255\n"
    "characters, each one the filter's code page 936 (GBK) has. Lines that\n"
    "break these rules are reported with their line numbers and nothing is\n"
    "written. A LIST that cannot be read to its end (a directory, an I/O error,\n"
    "a closed standard input) is an error too: exit status 2.\n"
    "\n"
    "The database is written to a temporary file beside DB.mdb and renamed into\n"
    "place, so a failed or interrupted run leaves no partial database and no\n"
    "temporary file. A replaced DB.mdb keeps its mode, and its owner when run\n"
    "as root.\n"
    "\n"
    "Options:\n"
    "  -f, --force   replace DB.mdb if it exists (otherwise it is refused)\n"
    "  -h, --help    show this help\n";

namespace {

constexpr size_t kMaxProblemsShown = 20;

int Usage(const std::string& message) {
  std::cerr << "corvane-keywords: " << message << "\n"
            << "usage: corvane-keywords create [--force] DB.mdb [LIST]\n";
  return kExitUsage;
}

}  // namespace

int RunCreate(const std::vector<std::string>& args) {
  bool force = false;
  bool options = true;
  std::vector<std::string> positional;
  for (const std::string& a : args) {
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "-f" || a == "--force")) {
      force = true;
    } else if (options && (a == "-h" || a == "--help")) {
      std::cout << "usage: corvane-keywords create [--force] DB.mdb [LIST]\n\n" << kCreateHelp;
      return kExitOk;
    } else if (options && a.size() > 1 && a[0] == '-') {
      return Usage("unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty() || positional.size() > 2) return Usage("create needs DB.mdb and at most one LIST");
  const std::string& db = positional[0];
  const std::string list = positional.size() == 2 ? positional[1] : "-";
  const std::string listName = list == "-" ? "<stdin>" : list;

  if (!force && access(db.c_str(), F_OK) == 0) {
    std::cerr << "corvane-keywords: " << db << " already exists; use --force to replace it\n";
    return kExitFailed;
  }

  std::string text, error;
  if (!ReadKeywordListFile(list, text, error)) {
    std::cerr << "corvane-keywords: " << error << "; nothing written\n";
    return kExitCannotRead;
  }
  std::vector<std::string> keywords;
  std::vector<KeywordListProblem> problems;
  ParseKeywordList(text, keywords, problems);
  if (!problems.empty()) {
    for (size_t i = 0; i < problems.size() && i < kMaxProblemsShown; ++i)
      std::cerr << listName << ":" << problems[i].line << ": " << problems[i].message << "\n";
    if (problems.size() > kMaxProblemsShown)
      std::cerr << "... and " << problems.size() - kMaxProblemsShown << " more\n";
    std::cerr << "corvane-keywords: " << problems.size() << (problems.size() == 1 ? " line" : " lines")
              << " cannot be keywords; nothing written\n";
    return kExitFailed;
  }

  CMdbWriter writer;
  CMdbTable& table = writer.AddTable(kKeywordTable, {SMdbColumnDef::Text(kKeywordColumn, kMaxKeywordLength)});
  table.Reserve(keywords.size());
  for (std::string& k : keywords) table.AddRow(CMdbValue::Text(std::move(k)));
  std::vector<uint8_t> bytes;
  if (!writer.Build(bytes, error) || !WriteFileAtomically(db, bytes, force, error)) {
    std::cerr << "corvane-keywords: " << error << "; nothing written\n";
    return kExitFailed;
  }
  std::cout << "wrote " << table.rows().size() << (table.rows().size() == 1 ? " keyword" : " keywords") << " to "
            << db << "\n";
  return kExitOk;
}
