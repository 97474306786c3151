// The reader program, corvane-mdb-reader: libmdb runs there, never in the
// host, because it is not safe on damaged files (it can loop, abort or
// print) and not safe after a fork of a multithreaded host.
//
//   corvane-mdb-reader HOST_PID DEADLINE_MS PATH STATEMENT
//
// The host starts it with the write end of a pipe as standard output and
// /dev/null as standard input and error. It keeps no other descriptor, puts
// every signal to its default, ends when the host does and at its own
// deadline, and writes the rows of STATEMENT on PATH to the wire (RowWire.h),
// or why it cannot: the words libmdb had for a missing table or column.
#pragma once

// The program's main; returns its exit status (RowWire.h) and never throws.
int RunMdbReaderProgram(int argc, char** argv) noexcept;
