// corvane-keywords list: the keywords exactly as the filter loads them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "Commands.h"
#include "JetFileCheck.h"
#include "Keywords.h"
#include "MessageBoxHook.h"
#include "ReaderProcess.h"

// Runs the filter's own loading code and prints what ends up in g_keywords, so the output reflects
// the real load and not a second parser. The database name travels through the environment, and
// failure is noticed through a replaced message box function that sets g_bWarned. Both must
// therefore be in place before EnsureKeywordsLoaded is called. Only after a warning does
// WhyNotLoaded examine the file to name a cause.
const char kListHelp[] =
    "Loads the keyword list the way the filter does and prints it, one keyword\n"
    "per line in UTF-8, in the order the filter scans it: trimmed, empty ones\n"
    "and repeats kept. An empty keyword (which blocks every page) is shown as\n"
    "\"\"; a backslash, tab, line feed or carriage return inside a keyword is\n"
    "shown as \\\\, \\t, \\n or \\r.\n"
    "\n"
    "DB.mdb defaults to $CORVANE_KEYWORDS_DB, else /etc/corvane/KeyWordsData.mdb.\n"
    "When the database cannot be loaded, the filter's warning is printed on\n"
    "standard error with the database's name and the cause, and the exit\n"
    "status is 1.\n"
    "\n"
    "Options:\n"
    "  -h, --help    show this help\n";

namespace {

bool g_bWarned = false;

int WINAPI RecordingMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // Records the warning, then passes it on unchanged, so the user still gets the filter's own
  // text.
  g_bWarned = true;
  return MessageBoxA(owner, text, caption, type);
}

// Why the filter could not load the database at path, as far as can be told
// from outside the load.
std::string WhyNotLoaded(const std::string& path) {
  // The tests run from the most basic cause to the least certain, and each relies on the ones
  // before it. Checking the file type before open matters, because opening a FIFO for reading
  // would block until a writer came.
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "it is a directory";
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  close(fd);
  const HRESULT hr = CheckJetFile(path, u"");
  if (hr == kJetNotValidPassword) return "it is protected by a database password";
  if (FAILED(hr)) return "it is not an Access (Jet 3 or Jet 4) database";
  const std::string reader = MdbReaderProgramPath();
  if (access(reader.c_str(), X_OK) != 0) return "the reader program " + reader + " cannot be run: " + std::strerror(errno);
  // Reached by elimination: the file opens, passes the Jet check and the reader can be executed,
  // so the contents are what remains.
  return "it has no table KeyWords with a column KeyWord, or it is damaged";
}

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
  // EnsureKeywordsLoaded takes no argument, so the name is passed by overwriting the variable;
  // without an argument the caller's value stands.
  if (!database.empty()) setenv("CORVANE_KEYWORDS_DB", database.c_str(), 1);
  const char* chosen = std::getenv("CORVANE_KEYWORDS_DB");
  const std::string path = chosen != nullptr ? chosen : kNativeKeywordDatabasePath;

  g_pfnMessageBox = &RecordingMessageBox;
  EnsureKeywordsLoaded();
  std::string out;
  for (int i = 0; i < g_keywords.GetSize(); ++i) {
    // Convert first, escape second: in code page 936 the second byte of a character can be 0x5C,
    // which escaping would mistake for a backslash.
    out += Shown(AnsiToUtf8(g_keywords[i].GetString()));
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (std::fflush(stdout) != 0) return kExitFailed;
  // Success depends on the warning, not on the count: a load that yields no keywords without a
  // message exits 0.
  if (!g_bWarned) return kExitOk;
  std::cerr << "corvane-keywords: cannot load " << path << ": " << WhyNotLoaded(path) << "\n";
  return kExitFailed;
}
