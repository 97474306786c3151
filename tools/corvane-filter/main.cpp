// corvane-filter: runs the keyword filter on files, playing the URL-moniker
// layer: the filter comes from the library's class object and is driven
// through its COM interfaces only.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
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
#include "CorvaneVersion.h"
#include "Corvane_h.h"
#include "DriverDatabase.h"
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
    "  --keywords LIST    a UTF-8 keyword list, one per line, loaded through a\n"
    "                     temporary database\n"
    "  --source-read N    the most bytes the source delivers per read (2048)\n"
    "  --consumer-read N  the consumer's buffer size (2048)\n"
    "  --end-separately   report the end of the page in a read of its own\n"
    "  --out DIR          write each result to DIR under the input's file name\n"
    "                     (default: standard output)\n"
    "  --explain          on standard error: passed or blocked, the keyword,\n"
    "                     the chunk it was found in, the page's encoding\n"
    "  --help             this text\n"
    "  --version          the version of Corvane\n"
    "\n"
    "Without --db or --keywords the database is $CORVANE_KEYWORDS_DB, else\n"
    "/etc/corvane/KeyWordsData.mdb (on Windows the fixed installation path).\n"
    "\n"
    "Exit status: 0 every page passed, 1 a page was blocked, 2 an error.\n";

struct Options {
  PageOptions page;
  std::string db;
  std::string keywords;
  std::string outDir;
  bool explain = false;
  std::vector<std::string> files;
};

int Fail(const std::string& message) {
  std::cerr << "corvane-filter: " << message << "\n";
  return 2;
}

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
      for (++i; i < argc; ++i) options.files.push_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Fail("unknown option " + arg + " (see --help)");
    } else {
      options.files.push_back(arg);
    }
  }
  if (!options.db.empty() && !options.keywords.empty()) {
    return Fail("give --db or --keywords, not both");
  }
  if (options.files.empty()) options.files.push_back("-");
  return -1;
}

bool ReadInput(const std::string& name, std::string& bytes, std::string& error) {
  std::ostringstream content;
  if (name == "-") {
    content << std::cin.rdbuf();
    if (std::cin.bad()) {
      error = "cannot read standard input";
      return false;
    }
  } else {
    std::ifstream file(name, std::ios::binary);
    if (!file) {
      error = "cannot open " + name + ": " + std::strerror(errno);
      return false;
    }
    content << file.rdbuf();
    if (file.bad()) {
      error = "cannot read " + name;
      return false;
    }
  }
  bytes = content.str();
  return true;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteOutput(const Options& options, const std::string& input, const std::string& bytes,
                 std::string& error) {
  if (options.outDir.empty()) {
    std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::cout.flush();
    if (!std::cout) error = "cannot write standard output";
    return static_cast<bool>(std::cout);
  }
  const std::string path =
      options.outDir + "/" + (input == "-" ? std::string("stdin.html") : BaseName(input));
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) error = "cannot write " + path;
  return static_cast<bool>(file);
}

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

  CDriverDatabase database;
  std::string error;
  if (!database.Prepare(options.db, options.keywords, error)) return Fail(error);

  IClassFactory* factory = nullptr;
  HRESULT hr = DllGetClassObject(CLSID_CorvanePP, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return Fail("the filter's class object is not available: " + std::to_string(hr));

  const bool progress = isatty(fileno(stderr)) && options.files.size() > 1;
  int passed = 0, blocked = 0, failed = 0;
  for (size_t i = 0; i < options.files.size(); ++i) {
    const std::string& name = options.files[i];
    if (progress) std::cerr << "\r[" << i + 1 << "/" << options.files.size() << "] " << name << "\x1b[K";
    std::string page;
    PageResult result;
    if (!ReadInput(name, page, error)) {
      Fail(error);
      ++failed;
      continue;
    }
    hr = RunPage(factory, page, options.page, result);
    if (FAILED(hr)) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
      Fail(name + ": the filter failed with " + code);
      ++failed;
      continue;
    }
    if (!WriteOutput(options, name, result.output, error)) {
      Fail(error);
      ++failed;
      continue;
    }
    ++(result.blocked ? blocked : passed);
    if (options.explain) {
      if (progress) std::cerr << "\r\x1b[K";
      std::cerr << Describe(name, result) << "\n";
    }
  }
  factory->Release();
  if (progress) std::cerr << "\r\x1b[K";
  if (options.files.size() > 1) {
    std::cerr << "corvane-filter: " << passed << " passed, " << blocked << " blocked";
    if (failed > 0) std::cerr << ", " << failed << " failed";
    std::cerr << "\n";
  }
  return failed > 0 ? 2 : blocked > 0 ? 1 : 0;
}
