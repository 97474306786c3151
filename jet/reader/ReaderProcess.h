// The reader's process and its time limit: the host starts it, collects what
// it writes, and stops it when it goes quiet for too long.
#pragma once

#include <string>
#include <vector>

#include "Platform.h"

// Runs SendMdbRows(path, statement) in a child process with no output of its
// own. S_OK with all it wrote when it ended by itself with kReaderSent; a
// failure code, with the reader stopped and reaped, otherwise.
HRESULT RunReaderProcess(const std::string& path, const std::string& statement, int timeLimitMs,
                         std::vector<char>& output);
