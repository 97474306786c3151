// Why the tables cannot be written as given. The writer's pieces throw it;
// CMdbWriter::Build catches it and gives back its message.
#pragma once

#include <string>
#include <utility>

struct SMdbBuildError {
  std::string message;
};

[[noreturn]] inline void FailMdbBuild(std::string message) { throw SMdbBuildError{std::move(message)}; }
