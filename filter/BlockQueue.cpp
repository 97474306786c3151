#include "BlockQueue.h"

#include <cstring>

CBlockQueue::CBlockQueue(uint32_t blockSize) : m_blockSize(blockSize) {}

CBlockQueue::~CBlockQueue() {
  for (QueuedBlock& block : m_filled) delete[] block.data;
  delete[] m_pWriteBlock;
  delete[] m_pReadBlock;
}

void CBlockQueue::Write(const char* text) {
  if (text == nullptr) return;
  const size_t n = std::strlen(text);
  std::memcpy(Reserve(static_cast<uint32_t>(n)), text, n);
}

bool CBlockQueue::IsReadable() {
  if (m_pReadBlock != nullptr && m_pReadCursor < m_pReadBlock + m_readLength) return true;
  std::lock_guard<std::mutex> guard(m_lock);
  for (const QueuedBlock& block : m_filled) {
    if (block.length > 0) return true;
  }
  return false;
}

void CBlockQueue::Finish() { PushWriteBlock(true); }

char* CBlockQueue::Reserve(uint32_t n) {
  if (m_pWriteBlock != nullptr && uint64_t(m_writeFill) + n <= m_blockSize) {
    char* place = m_pWriteBlock + m_writeFill;
    m_writeFill += n;
    return place;
  }
  PushWriteBlock(false);
  NewWriteBlock(n > m_blockSize ? n : m_blockSize);
  m_writeFill = n;
  return m_pWriteBlock;
}

void CBlockQueue::PushWriteBlock(bool finished) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_pWriteBlock != nullptr) {
    m_filled.push_back(QueuedBlock{m_pWriteBlock, m_writeFill});
    m_pWriteBlock = nullptr;
    m_writeFill = 0;
  }
  m_bFinished = finished;
}

void CBlockQueue::NewWriteBlock(uint32_t size) {
  delete[] m_pWriteBlock;
  m_pWriteBlock = nullptr;
  if (size == 0) size = m_blockSize;
  m_writeFill = 0;
  // A zero block size still gets a valid (empty) block.
  m_pWriteBlock = new char[size == 0 ? 1 : size];
}

bool CBlockQueue::TakeNextBlock() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_filled.empty()) return m_bFinished;
  QueuedBlock block = m_filled.front();
  m_filled.pop_front();
  m_pReadBlock = block.data;
  m_readLength = block.length;
  m_pReadCursor = block.data;
  return false;
}

void CBlockQueue::DropReadBlock() {
  delete[] m_pReadBlock;
  m_pReadBlock = nullptr;
  m_pReadCursor = nullptr;
  m_readLength = 0;
}

HRESULT CBlockQueue::Fetch(void* destination, ULONG size, ULONG* count) {
  ULONG copied = 0;
  if (count != nullptr) *count = 0;
  char* out = static_cast<char*>(destination);
  for (;;) {
    size_t available = m_pReadBlock != nullptr ? m_pReadBlock + m_readLength - m_pReadCursor : 0;
    if (available == 0) {
      DropReadBlock();
      if (TakeNextBlock()) return S_FALSE;
      if (m_pReadBlock == nullptr) return copied > 0 ? S_OK : E_PENDING;
      available = m_readLength;
    }
    size_t n = available < size - copied ? available : size - copied;
    if (n > 0) std::memcpy(out + copied, m_pReadCursor, n);
    m_pReadCursor += n;
    copied += static_cast<ULONG>(n);
    if (count != nullptr) *count = copied;
    if (copied == size) return S_OK;
  }
}
