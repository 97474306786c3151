// Carries the filtered page from the writer (the scan) to the reader (the
// consumer's Read). Writes are packed into blocks and never split; a block
// becomes readable once it is closed.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "Platform.h"

class CBlockQueue {
 public:
  explicit CBlockQueue(uint32_t blockSize);
  CBlockQueue(const CBlockQueue&) = delete;
  CBlockQueue& operator=(const CBlockQueue&) = delete;

  // Appends the bytes before text's terminating NUL; a null text does nothing.
  void Write(const char* text);
  // Closes the write block and tells the reader that nothing more follows.
  void Finish();
  bool IsFinished() const { return m_bFinished; }
  // Whether Fetch has bytes to hand out now.
  bool IsReadable();
  // Copies up to size bytes: S_OK, E_PENDING when nothing is ready yet, or
  // S_FALSE once finished and drained (possibly with the last bytes).
  HRESULT Fetch(void* destination, ULONG size, ULONG* count);

 private:
  typedef std::vector<char> Block;
  enum class ETake { kBlock, kNothingYet, kFinished };

  char* Reserve(uint32_t n);
  void PushWriteBlock(bool finished);
  ETake TakeNextBlock();

  std::mutex m_lock;
  uint32_t m_blockSize;
  bool m_bWriteOpen = false;  // m_writeBlock takes writes
  Block m_writeBlock;         // its capacity is what it may hold
  std::deque<Block> m_filled;
  Block m_readBlock;
  size_t m_readCursor = 0;
  bool m_bFinished = false;
};
