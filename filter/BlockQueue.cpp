#include "BlockQueue.h"

#include <cstring>
#include <utility>

CBlockQueue::CBlockQueue(uint32_t blockSize) : m_blockSize(blockSize) {}

void CBlockQueue::Write(const char* text, size_t length) {
  char* at = Reserve(length);
  if (length > 0) std::memcpy(at, text, length);
}

void CBlockQueue::Write(const char* text) {
  if (text != nullptr) Write(text, std::strlen(text));
}

bool CBlockQueue::Pass(std::vector<char>& bytes, size_t begin, size_t end) {
  const size_t n = end - begin;
  // Only where a write would open a block of the block size: blocks close
  // where they would have closed for the same bytes written.
  if ((m_bWriteOpen && m_writeBlock.size - m_writeBlock.begin + n <= m_blockSize) || n > m_blockSize) {
    return false;
  }
  // Room for the writes that may join it.
  if (bytes.size() < begin + m_blockSize) bytes.resize(begin + m_blockSize);
  Block passed;
  passed.bytes.swap(bytes);
  passed.begin = begin;
  passed.size = end;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_bWriteOpen) m_filled.push_back(std::move(m_writeBlock));
  m_writeBlock = std::move(passed);
  m_bWriteOpen = true;
  m_bFinished = false;
  if (!m_spare.empty()) {
    bytes.swap(m_spare.back().bytes);
    m_spare.pop_back();
  }
  return true;
}

bool CBlockQueue::IsReadable() {
  if (m_readCursor < m_readBlock.size) return true;
  std::lock_guard<std::mutex> guard(m_lock);
  for (size_t i = m_filledHead; i < m_filled.size(); ++i) {
    if (m_filled[i].size > m_filled[i].begin) return true;
  }
  return false;
}

void CBlockQueue::Finish() { PushWriteBlock(true, nullptr); }

char* CBlockQueue::Reserve(size_t n) {
  const size_t at = m_writeBlock.size;
  if (m_bWriteOpen && at - m_writeBlock.begin + n <= m_blockSize) {
    m_writeBlock.size = at + n;
    return m_writeBlock.bytes.data() + at;
  }
  PushWriteBlock(false, &n);
  return m_writeBlock.bytes.data();
}

void CBlockQueue::PushWriteBlock(bool finished, const size_t* openFor) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_bWriteOpen) {
    m_filled.push_back(std::move(m_writeBlock));
    m_bWriteOpen = false;
  }
  m_bFinished = finished;
  if (openFor == nullptr) return;
  // A write larger than a block gets a block of its own size; the block
  // always has room, so data() is valid even for an empty write.
  const size_t n = *openFor;
  Block block;
  if (!m_spare.empty()) {
    block = std::move(m_spare.back());
    m_spare.pop_back();
  }
  block.begin = 0;
  const size_t room = n > m_blockSize ? n : (m_blockSize == 0 ? 1 : m_blockSize);
  if (block.bytes.size() < room) block.bytes.resize(room);
  block.size = n;
  m_writeBlock = std::move(block);
  m_bWriteOpen = true;
}

HRESULT CBlockQueue::Fetch(void* destination, ULONG size, ULONG* count) {
  ULONG copied = 0;
  if (count != nullptr) *count = 0;
  char* out = static_cast<char*>(destination);
  std::unique_lock<std::mutex> guard(m_lock, std::defer_lock);
  for (;;) {
    size_t available = m_readBlock.size - m_readCursor;
    if (available == 0) {
      // The first block taken locks for the rest of this fetch.
      if (!guard.owns_lock()) guard.lock();
      if (m_filledHead == m_filled.size()) {
        if (m_bFinished) return S_FALSE;
        return copied > 0 ? S_OK : E_PENDING;
      }
      // Spent blocks keep their capacity for the writer.
      m_spare.push_back(std::move(m_readBlock));
      m_readBlock = std::move(m_filled[m_filledHead]);
      if (++m_filledHead == m_filled.size()) {
        m_filled.clear();
        m_filledHead = 0;
      }
      m_readCursor = m_readBlock.begin;
      available = m_readBlock.size - m_readCursor;
    }
    size_t n = available < size - copied ? available : size - copied;
    if (n > 0) std::memcpy(out + copied, m_readBlock.bytes.data() + m_readCursor, n);
    m_readCursor += n;
    copied += static_cast<ULONG>(n);
    if (count != nullptr) *count = copied;
    if (copied == size) return S_OK;
  }
}
