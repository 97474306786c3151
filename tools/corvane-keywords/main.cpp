// corvane-keywords: makes and inspects the keyword databases the filter reads.
#include <cstring>
#include <exception>
#include <new>
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "CorvaneVersion.h"
#include "TempFileGuard.h"

namespace {

// Picks a subcommand by its first argument and turns its result, or an exception it throws, into
// the exit status. The same table drives both the dispatch and the general help, so a row added
// here appears in both.
const KeywordsCommand kCommands[] = {
    {"create", "create [--force] DB.mdb [LIST]", "write a new keyword database from a UTF-8 list", kCreateHelp,
     RunCreate},
    {"list", "list [DB.mdb]", "print the keywords as the filter loads them", kListHelp, RunList},
};

void PrintHelp(std::ostream& out) {
  out << "usage: corvane-keywords COMMAND [ARGS]\n\n"
         "Keyword databases for the Corvane filter: Access (Jet 4) files with\n"
         "the table KeyWords and its Text column KeyWord.\n\n"
         "Commands:\n";
  for (const KeywordsCommand& c : kCommands) out << "  " << c.usage << "\n      " << c.summary << "\n";
  out << "\nRun \"corvane-keywords COMMAND --help\" for the details of one;\n"
         "\"corvane-keywords --version\" prints the version of Corvane.\n";
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) {
    // Help shown because of a mistake goes to standard error with status 2; help that was asked
    // for goes to standard output with 0.
    PrintHelp(std::cerr);
    return kExitUsage;
  }
  if (args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
    PrintHelp(std::cout);
    return kExitOk;
  }
  if (args[0] == "--version") {
    std::cout << "corvane-keywords " CORVANE_VERSION_STRING "\n";
    return kExitOk;
  }
  for (const KeywordsCommand& c : kCommands) {
    // The command's own name is dropped, so args[0] inside a subcommand is its first real
    // argument.
    if (args[0] == c.name) return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  std::cerr << "corvane-keywords: unknown command " << args[0] << "\n";
  PrintHelp(std::cerr);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before any command runs, so that the signal handling is in place before a temporary file
  // can exist.
  RemoveTempFilesOnSignals();
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    std::cerr << "corvane-keywords: out of memory; nothing written\n";
  } catch (const std::exception& e) {
    std::cerr << "corvane-keywords: " << e.what() << "; nothing written\n";
  }
  return kExitFailed;
}
