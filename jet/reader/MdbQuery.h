// Runs one statement on an Access file through libmdbsql and returns every
// row. libmdb runs in the reader program (ReaderProgram.h), under a deadline,
// and hands its rows back over a pipe.
#pragma once

#include <string>

#include "MdbRows.h"

// S_OK with every row, or a failure code and no rows, with why (UTF-8): the
// reader program cannot be started, the file cannot be read, lacks the table
// or a column, gives fewer rows than its table holds, or the reader stopped
// answering within the time limit.
HRESULT RunMdbQuery(const std::string& path, const std::string& statement, CMdbRows& result, std::string& why);

// How long one query may take in all before its reader is stopped; returns
// the limit it replaces.
int SetMdbQueryTimeLimit(int milliseconds);

// The reader program queries run from now on, in place of the one beside the
// file that holds this code (empty: that one again); returns the one it
// replaces. For tests of a reader that is missing or misbehaves; not while a
// query runs.
std::string SetMdbReaderProgram(const std::string& path);

// Cuts short every query this process runs now, for a host that shuts down
// while a query waits on a stalled reader: they fail within a tenth of a
// second. Queries started afterwards run as usual. Safe from any thread.
void StopRunningMdbQueries();
