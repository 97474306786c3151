// The subcommands of corvane-keywords. A new one is a function and a row in
// the table in main.cpp.
#pragma once

#include <string>
#include <vector>

struct KeywordsCommand {
  const char* name;
  const char* usage;  // after "corvane-keywords "
  const char* summary;
  const char* help;   // the details --help shows
  int (*run)(const std::vector<std::string>& args);
};

// Exit statuses shared by the subcommands.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCannotRead = 2;  // an input that cannot be read is the caller's to fix, as usage is

extern const char kCreateHelp[];
int RunCreate(const std::vector<std::string>& args);
extern const char kListHelp[];
int RunList(const std::vector<std::string>& args);
