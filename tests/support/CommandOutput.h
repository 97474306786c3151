// Runs a shell command as a user would and keeps what it wrote to standard
// output, with its exit status (-1 when it did not exit normally or could
// not start).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct CommandOutput {
  int status = -1;
  std::string out;
};

inline CommandOutput RunCommand(const std::string& command) {
  CommandOutput result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}
