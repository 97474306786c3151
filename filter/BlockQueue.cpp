#include "BlockQueue.h"

#include <cstring>

CBlockQueue::CBlockQueue(uint32_t blockSize) : m_blockSize(blockSize) {}

void CBlockQueue::Write(const char* text) {
  if (text == nullptr) return;
  const size_t n = std::strlen(text);
  std::memcpy(Reserve(static_cast<uint32_t>(n)), text, n);
}

bool CBlockQueue::IsReadable() {
  if (m_readCursor < m_readBlock.size()) return true;
  std::lock_guard<std::mutex> guard(m_lock);
  for (const Block& block : m_filled) {
    if (!block.empty()) return true;
  }
  return false;
}

void CBlockQueue::Finish() { PushWriteBlock(true); }

char* CBlockQueue::Reserve(uint32_t n) {
  const size_t fill = m_writeBlock.size();
  if (m_bWriteOpen && uint64_t(fill) + n <= m_blockSize) {
    m_writeBlock.resize(fill + n);  // within its capacity: no allocation
    return m_writeBlock.data() + fill;
  }
  PushWriteBlock(false);
  // A write larger than a block gets a block of its own size; the block
  // always has room, so data() is valid even for an empty write.
  Block block;
  block.reserve(n > m_blockSize ? n : (m_blockSize == 0 ? 1 : m_blockSize));
  block.resize(n);
  m_writeBlock = std::move(block);
  m_bWriteOpen = true;
  return m_writeBlock.data();
}

void CBlockQueue::PushWriteBlock(bool finished) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_bWriteOpen) {
    m_filled.push_back(std::move(m_writeBlock));
    m_writeBlock = Block();
    m_bWriteOpen = false;
  }
  m_bFinished = finished;
}

CBlockQueue::ETake CBlockQueue::TakeNextBlock() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_filled.empty()) return m_bFinished ? ETake::kFinished : ETake::kNothingYet;
  m_readBlock = std::move(m_filled.front());
  m_filled.pop_front();
  m_readCursor = 0;
  return ETake::kBlock;
}

HRESULT CBlockQueue::Fetch(void* destination, ULONG size, ULONG* count) {
  ULONG copied = 0;
  if (count != nullptr) *count = 0;
  char* out = static_cast<char*>(destination);
  for (;;) {
    size_t available = m_readBlock.size() - m_readCursor;
    if (available == 0) {
      m_readBlock = Block();
      m_readCursor = 0;
      const ETake take = TakeNextBlock();
      if (take == ETake::kFinished) return S_FALSE;
      if (take == ETake::kNothingYet) return copied > 0 ? S_OK : E_PENDING;
      available = m_readBlock.size();
    }
    size_t n = available < size - copied ? available : size - copied;
    if (n > 0) std::memcpy(out + copied, m_readBlock.data() + m_readCursor, n);
    m_readCursor += n;
    copied += static_cast<ULONG>(n);
    if (count != nullptr) *count = copied;
    if (copied == size) return S_OK;
  }
}
