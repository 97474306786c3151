// Carries the filtered page from the writer (the scan) to the reader (the
// consumer's Read). Writes are packed into blocks and never split; a block
// becomes readable once it is closed.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "Platform.h"

class CBlockQueue {
 public:
  explicit CBlockQueue(uint32_t blockSize);
  ~CBlockQueue();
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
  struct QueuedBlock {
    char* data;
    uint32_t length;
  };

  char* Reserve(uint32_t n);
  void PushWriteBlock(bool finished);
  void NewWriteBlock(uint32_t size);
  bool TakeNextBlock();
  void DropReadBlock();

  std::mutex m_lock;
  uint32_t m_blockSize;
  uint32_t m_writeFill = 0;
  char* m_pWriteBlock = nullptr;
  std::deque<QueuedBlock> m_filled;
  char* m_pReadBlock = nullptr;
  uint32_t m_readLength = 0;
  char* m_pReadCursor = nullptr;
  bool m_bFinished = false;
};
