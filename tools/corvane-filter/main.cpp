// corvane-filter: runs the keyword filter on files, playing the URL-moniker
// layer: the filter comes from the library's class object and is driven
// through its COM interfaces only.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "CodePage.h"
#include "ComRef.h"
#include "CorvaneVersion.h"
#include "Corvane_h.h"
#include "DriverKeywords.h"
#include "FileSourceProtocol.h"
#include "PageOutput.h"
#include "PageRun.h"
#include "Platform.h"

#ifndef _WIN32
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv);
#endif

namespace {

const char kUsage[] =
    "usage: corvane-filter [options] [FILE ...]\n"
    "\n"
    "Runs each FILE (standard input when none, or for '-') through a fresh\n"
    "keyword filter object and writes what the browser would receive.\n"
    "\n"
    "  --db PATH          the keyword database (.mdb)\n"
    "  --keywords LIST    a UTF-8 keyword list, one per line, as\n"
    "                     corvane-keywords create takes it\n"
    "  --source-read N    the most bytes the source delivers per read (2048)\n"
    "  --consumer-read N  the consumer's buffer size (2048)\n"
    "  --end-separately   report the end of the page in a read of its own\n"
    "  --out DIR          write each result to DIR under the input's file name,\n"
    "                     complete or not at all (default: standard output)\n"
    "  --explain          on standard error: passed or blocked, the keyword,\n"
    "                     the chunk it was found in, the page's encoding\n"
    "  --help             this text\n"
    "  --version          the version of Corvane\n"
    "\n"
    "Without --db or --keywords the database is the library's own:\n"
    "$CORVANE_KEYWORDS_DB, else /etc/corvane/KeyWordsData.mdb (on Windows the\n"
    "fixed installation path). The list is loaded before any page is read; a\n"
    "database that does not load is named with the cause, and nothing is run.\n"
    "\n"
    "Exit status: 0 every page passed, 1 a page was blocked, 2 an error (an\n"
    "input that cannot be read, a result that cannot be written, or a keyword\n"
    "database that did not load).\n";

// An empty db, keywords or outDir means the option was not given, so an explicit empty value
// counts as absent.
struct Options {
  PageOptions page;
  std::string db;
  std::string keywords;
  std::string outDir;
  bool explain = false;
  std::vector<std::string> files;
};

// Returns the exit status for an error, so a caller can report and leave in one statement; the
// page loop ignores it and goes on to the next file.
int Fail(const std::string& message) {
  std::cerr << "corvane-filter: " << message << "\n";
  return 2;
}

// Accepts a whole decimal number from 1 to 1 << 24 (16777216) and leaves value untouched
// otherwise. "4k" fails because parsing stops at the k, not at the terminator. errno is cleared
// first because strtoul reports overflow only there, and the minus sign is tested because strtoul
// would negate the number into an unsigned one.
bool ParseSize(const char* text, ULONG& value) {
  char* end = nullptr;
  errno = 0;
  unsigned long n = std::strtoul(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n == 0 || n > 1UL << 24 || text[0] == '-') {
    return false;
  }
  value = static_cast<ULONG>(n);
  return true;
}

// Returns -1 when parsing succeeded, else the exit status.
int ParseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Steps i past the value, so the loop does not read it again as an argument. Whatever follows
    // is taken, even if it starts with a dash: "--db --explain" names a database "--explain".
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--version") {
      std::cout << "corvane-filter " CORVANE_VERSION_STRING "\n";
      return 0;
    } else if (arg == "--db" || arg == "--keywords" || arg == "--out") {
      const char* v = value();
      if (v == nullptr) return Fail(arg + " needs a value");
      (arg == "--db" ? options.db : arg == "--keywords" ? options.keywords : options.outDir) = v;
    } else if (arg == "--source-read" || arg == "--consumer-read") {
      const char* v = value();
      ULONG& target = arg == "--source-read" ? options.page.sourceRead : options.page.consumerRead;
      if (v == nullptr || !ParseSize(v, target)) {
        return Fail(arg + " needs a byte count from 1 to 16777216");
      }
    } else if (arg == "--end-separately") {
      options.page.endSeparately = true;
    } else if (arg == "--explain") {
      options.explain = true;
    } else if (arg == "--") {
      // Shares i with the outer loop, so that loop ends too once the remaining arguments are taken
      // as files.
      for (++i; i < argc; ++i) options.files.push_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      // The length test lets a lone "-" through to the file list, where it stands for standard
      // input.
      return Fail("unknown option " + arg + " (see --help)");
    } else {
      options.files.push_back(arg);
    }
  }
  // Checked after the loop, so the order of the two options does not matter.
  if (!options.db.empty() && !options.keywords.empty()) {
    return Fail("give --db or --keywords, not both");
  }
  if (options.files.empty()) options.files.push_back("-");
  return -1;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Shown(const std::string& name) { return name == "-" ? "standard input" : name; }

// Where each input's result goes under --out; fails when two inputs would
// get the same name or a result would replace its own input.
bool OutputPaths(const Options& options, std::vector<std::string>& paths, std::string& error) {
  // From each result path to the input that claimed it, so the message can name both. With --out
  // out, a/x.html and b/x.html collide at out/x.html; the same input given twice is refused as
  // well.
  std::map<std::string, std::string> taken;
  for (const std::string& input : options.files) {
    const std::string path =
        options.outDir + "/" + (input == "-" ? std::string("stdin.html") : BaseName(input));
    auto inserted = taken.emplace(path, input);
    if (!inserted.second) {
      error = Shown(inserted.first->second) + " and " + Shown(input) + " would both be written to " +
              path;
      return false;
    }
#ifndef _WIN32
    // Device and inode identify the file itself, so another spelling of the path or a link to it
    // is recognised too. A result path that does not exist yet fails its stat and cannot conflict.
    struct stat in, out;
    if (input != "-" && stat(input.c_str(), &in) == 0 && stat(path.c_str(), &out) == 0 &&
        in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
      error = "the result of " + input + " would replace it (" + path + ")";
      return false;
    }
#endif
    // One path per input in the same order: main looks them up by the input's index.
    paths.push_back(path);
  }
  return true;
}

// Gives, for example, "a.html: passed (1 chunk); encoding: ANSI code page". The keyword is in the
// ANSI code page and is converted for the UTF-8 message.
std::string Describe(const std::string& name, const PageResult& result) {
  std::string text = (name == "-" ? std::string("<stdin>") : name) + ": ";
  if (result.blocked) {
    text += "blocked by \"" + AnsiToUtf8(result.keyword) + "\" in chunk " +
            std::to_string(result.chunk);
  } else {
    text += "passed (" + std::to_string(result.chunk) + " chunk" + (result.chunk == 1 ? "" : "s") +
            ")";
  }
  return text + "; encoding: " + result.encoding;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  Options options;
  int status = ParseArguments(argc, argv, options);
  if (status >= 0) return status;

  std::string error;
  std::vector<std::string> outputs;
  if (!options.outDir.empty() && !OutputPaths(options, outputs, error)) return Fail(error);

  CStringArray keywords;
  if (!LoadDriverKeywords(options.db, options.keywords, keywords, error) || !UseDriverKeywords(keywords, error)) {
    return Fail(error);
  }

  CComRef<IClassFactory> factory;
  HRESULT hr = DllGetClassObject(CLSID_CorvanePP, IID_IClassFactory, factory.OutVoid());
  if (FAILED(hr)) return Fail("the filter's class object is not available: " + std::to_string(hr));

  const bool progress = isatty(fileno(stderr)) && options.files.size() > 1;
  int passed = 0, blocked = 0, failed = 0;
  for (size_t i = 0; i < options.files.size(); ++i) {
    const std::string& name = options.files[i];
    if (progress) std::cerr << "\r[" << i + 1 << "/" << options.files.size() << "] " << name << "\x1b[K";
    CFileSourceProtocol source(options.page.sourceRead, options.page.endSeparately);
    CPageOutput output;
    PageResult result;
    const bool ran =
        source.Open(name, error) &&
        (outputs.empty() ? output.OpenStandardOutput() : output.OpenFile(outputs[i], error)) &&
        RunPage(factory.Get(), source, output, options.page, result, error);
    if (!ran || !output.Commit()) {
      if (progress) std::cerr << "\r\x1b[K";
      Fail(ran ? output.Error() : error);
      ++failed;
      continue;
    }
    ++(result.blocked ? blocked : passed);
    if (options.explain) {
      if (progress) std::cerr << "\r\x1b[K";
      std::cerr << Describe(name, result) << "\n";
    }
  }
  if (progress) std::cerr << "\r\x1b[K";
  if (options.files.size() > 1) {
    std::cerr << "corvane-filter: " << passed << " passed, " << blocked << " blocked";
    if (failed > 0) std::cerr << ", " << failed << " failed";
    std::cerr << "\n";
  }
  return failed > 0 ? 2 : blocked > 0 ? 1 : 0;
}
