/*
 * Sends the reader's answer to the host: Raw gathers bytes, and Flush empties the buffer once 256
 * KB have gathered or the answer ends.
 */
#include "RowWireWriter.h"

#include <unistd.h>

#include <cerrno>

#include "RowWire.h"

void CRowWireWriter::Raw(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  m_buffer.insert(m_buffer.end(), p, p + size);
  if (m_buffer.size() >= (1 << 18)) Flush();
}

void CRowWireWriter::Flush() {
  size_t done = 0;
  while (done < m_buffer.size()) {
    ssize_t n = write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
    // A signal is no failure; the remainder is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(kReaderHostGone);
    done += static_cast<size_t>(n);
  }
  m_buffer.clear();
}
