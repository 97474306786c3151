// Carries the filtered page from the writer (the scan) to the reader (the
// consumer's Read). Writes are packed into blocks and never split; a block
// becomes readable once it is closed. Blocks that have been read are kept for
// later writes, so a page in steady state allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Platform.h"

class CBlockQueue {
 public:
  explicit CBlockQueue(uint32_t blockSize);
  CBlockQueue(const CBlockQueue&) = delete;
  CBlockQueue& operator=(const CBlockQueue&) = delete;

  // Appends length bytes of text.
  void Write(const char* text, size_t length);
  // Appends the bytes before text's terminating NUL; a null text does nothing.
  void Write(const char* text);
  // Appends bytes[begin, end) without copying them when a write of as many
  // bytes would open a new block: the buffer becomes that block, and bytes
  // comes back as a spent one to fill next (empty when none is spare).
  // false, changing nothing, when the bytes would join the open block.
  bool Pass(std::vector<char>& bytes, size_t begin, size_t end);
  // Closes the write block and tells the reader that nothing more follows.
  void Finish();
  bool IsFinished() const { return m_bFinished; }
  // Whether Fetch has bytes to hand out now.
  bool IsReadable();
  // Copies up to size bytes: S_OK, E_PENDING when nothing is ready yet, or
  // S_FALSE once finished and drained (possibly with the last bytes).
  HRESULT Fetch(void* destination, ULONG size, ULONG* count);

 private:
  // Its bytes are allocated once, to what it may hold; size is how many are
  // written, so a reused block is not cleared or filled again. A passed
  // buffer's text begins later.
  struct Block {
    std::vector<char> bytes;
    size_t begin = 0;
    size_t size = 0;
  };

  char* Reserve(size_t n);
  // Closes the write block; with a size, opens a new one that holds at least
  // that many bytes.
  void PushWriteBlock(bool finished, const size_t* openFor);

  std::mutex m_lock;
  uint32_t m_blockSize;
  bool m_bWriteOpen = false;  // m_writeBlock takes writes
  Block m_writeBlock;
  // Closed blocks from m_filledHead on wait to be read.
  std::vector<Block> m_filled;
  size_t m_filledHead = 0;
  std::vector<Block> m_spare;  // read and emptied, for the writer to reuse
  Block m_readBlock;
  size_t m_readCursor = 0;
  bool m_bFinished = false;
};
