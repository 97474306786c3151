// Where one page's result goes: standard output, or a file that appears under
// its name only once it is complete (written beside it under a temporary name,
// then renamed), so a failed write never leaves a partial result.
//
// Bytes are gathered in a buffer of a fixed size and written out whenever it
// is full and whenever the driver is about to wait for input.
#pragma once

#include <string>
#include <vector>

#include "FileDescriptor.h"

class CPageOutput {
 public:
  CPageOutput();
  ~CPageOutput();  // removes a temporary file that was not committed
  CPageOutput(const CPageOutput&) = delete;
  CPageOutput& operator=(const CPageOutput&) = delete;

  bool OpenStandardOutput();
  // Creates the temporary file beside path. Fails with the cause.
  bool OpenFile(const std::string& path, std::string& error);

  // Room for size bytes to be written straight into the buffer, then Wrote
  // with how many were.
  char* Reserve(size_t size);
  void Wrote(size_t size) { m_fill += size; }
  // Writes out what is gathered; false once a write has failed.
  bool Flush();
  // From now on, what is written is also kept, in Kept, until the next Keep.
  void Keep();
  std::string Kept() const;
  // Flushes, closes, and for a file renames it into place.
  bool Commit();
  // The cause of the first failure, naming the destination.
  const std::string& Error() const { return m_error; }

 private:
  bool Fail(const std::string& what, int code);

  std::vector<char> m_buffer;
  size_t m_begin = 0;     // before it, the buffer is written out
  size_t m_fill = 0;
  size_t m_keptFrom = 0;  // in the buffer; m_kept holds what was kept before it
  std::string m_kept;
  CFileDescriptor m_file;
  std::string m_name;       // as shown in messages
  std::string m_path;       // the final path of a file
  std::string m_temporary;  // the file being written, until renamed
  std::string m_error;
};
