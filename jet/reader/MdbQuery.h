// Runs one statement on an Access file through libmdbsql and returns every
// row. libmdb is not safe on damaged files (it can loop, abort or print), so
// the work runs in a reader process with no output of its own, under a time
// limit, and hands its rows back over a pipe.
#pragma once

#include <string>

#include "MdbResult.h"

// S_OK with every row, or a failure code and no rows: the file cannot be
// read, lacks the table or a column, gives fewer rows than its table holds,
// or the reader stopped answering within the time limit.
HRESULT RunMdbQuery(const std::string& path, const std::string& statement, MdbResult& result);

// How long the reader may go without sending anything before it is stopped.
void SetMdbQueryTimeLimit(int milliseconds);
