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

  void Write(const char* data, size_t size);
  // Writes out what is gathered; false once a write has failed.
  bool Flush();
  // Flushes, closes, and for a file renames it into place.
  bool Commit();
  // The cause of the first failure, naming the destination.
  const std::string& Error() const { return m_error; }

 private:
  bool Fail(const std::string& what, int code);

  std::vector<char> m_buffer;
  size_t m_fill = 0;
  CFileDescriptor m_file;
  std::string m_name;       // as shown in messages
  std::string m_path;       // the final path of a file
  std::string m_temporary;  // the file being written, until renamed
  std::string m_error;
};
