// The reader's work: runs one statement in libmdbsql and writes the columns
// and every row to the wire.
#pragma once

#include <string>

// Writes the answer to fd; returns the reader's exit status (RowWire.h).
int SendMdbRows(int fd, const std::string& path, const std::string& statement);
