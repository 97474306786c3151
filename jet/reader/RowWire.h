// The rows on their way from the reader program to the host, on the reader's
// standard output: 'C' count {len name}..., then 'R' {vt len bytes}... per
// row, then 'E' with the outcome byte (1 = every row read); or, from a reader
// that cannot read the file, the table or a column, 'F' {len text}: why, in
// UTF-8. Integers are in the machine's order: both ends are the same build.
#pragma once

constexpr char kWireColumns = 'C';
constexpr char kWireRow = 'R';
constexpr char kWireEnd = 'E';
constexpr char kWireFailure = 'F';

// Exit statuses of the reader program.
constexpr int kReaderSent = 0;        // the answer is on the wire, sound or not
constexpr int kReaderFailed = 1;      // it could not run (arguments, memory, an exception)
constexpr int kReaderUnreadable = 2;  // the file, the table or a column cannot be read; 'F' says why
constexpr int kReaderHostGone = 3;    // the host went away
