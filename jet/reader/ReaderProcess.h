// The reader program seen from the host: started with posix_spawn (the host
// is never forked) and an environment of its own, its answer collected from
// a pipe, and stopped and reaped when the deadline passes.
#pragma once

#include <string>
#include <vector>

#include "Platform.h"

// Where the reader program is: beside the library or program that holds this
// code, found from that file's own path; in an installation where it is not
// there, in the private library folder as reached from the running program's
// bin/ folder. Empty when the holder's path is unknown.
std::string MdbReaderProgramPath();

// Runs the reader program at program on path and statement. S_OK with all it
// wrote when it ended by itself with kReaderSent within deadlineMs, counted
// from the call and whatever signals arrive meanwhile; a failure code
// otherwise, with the reader killed and reaped and why (UTF-8) saying what
// went wrong: the program that could not be started, the reader's own words
// for a file it cannot read, the deadline that passed.
HRESULT RunReaderProcess(const std::string& program, const std::string& path, const std::string& statement,
                         int deadlineMs, std::vector<char>& output, std::string& why);

// Every reader this process waits for now is killed and reaped and its call
// fails, within a tenth of a second; calls started afterwards run as usual.
void StopReaderProcesses();
