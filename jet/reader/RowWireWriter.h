// The reader's end of the row wire (RowWire.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform.h"
#include "RowWire.h"

// The reader's end: buffers what it is given and writes it to fd in large
// pieces. A write that fails ends the process: the host has gone.
class CRowWireWriter {
 public:
  explicit CRowWireWriter(int fd) : m_fd(fd) {}
  void Columns(uint32_t count) {
    Byte(kWireColumns);
    U32(count);
  }
  void ColumnName(const char* name, size_t size) {
    U32(static_cast<uint32_t>(size));
    Raw(name, size);
  }
  void Row() { Byte(kWireRow); }
  void Cell(VARTYPE vt, const void* data, size_t size) {
    U16(vt);
    U32(static_cast<uint32_t>(size));
    Raw(data, size);
  }
  void End(bool sound) {
    Byte(kWireEnd);
    Byte(sound ? 1 : 0);
    Flush();
  }
  // In place of any answer: why there is none.
  void Failure(const std::string& why) {
    Byte(kWireFailure);
    U32(static_cast<uint32_t>(why.size()));
    Raw(why.data(), why.size());
    Flush();
  }

 private:
  void Byte(char b) { Raw(&b, 1); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void Raw(const void* data, size_t size);
  void Flush();

  int m_fd;
  std::vector<char> m_buffer;
};
