// The reader's work: runs one statement in libmdbsql and writes the columns
// and every row to the wire.
#pragma once

#include <string>

// Exit statuses of the reader.
constexpr int kReaderSent = 0;         // the answer is on the wire, sound or not
constexpr int kReaderUnreadable = 2;   // the file, the table or a column cannot be read
constexpr int kReaderHostGone = 3;     // the pipe broke

// Writes the answer to fd; returns the reader's exit status.
int SendMdbRows(int fd, const std::string& path, const std::string& statement);
