#include "ChunkScan.h"

#include <algorithm>
#include <cstring>


char* CChunkScan::Room(size_t length) {
  m_chunkLength = 0;
  if (m_tailAt > 0) {
    std::memmove(m_window.data(), m_window.data() + m_tailAt, m_tailLength);
    m_tailAt = 0;
  }
  if (m_window.size() < m_tailLength + length) m_window.resize(m_tailLength + length);
  return m_window.data() + m_tailLength;
}

CChunkScan::EVerdict CChunkScan::Scan(const char* text, size_t length) {
  // An empty chunk completes no keyword: the text before it had none.
  if (length == 0) return EVerdict::kClean;
  m_chunkLength = 0;
  // A chunk put in the room already follows the tail; another one is copied
  // there, unless there is no tail and it is searched where it lies.
  const bool inRoom = m_tailAt == 0 && text == m_window.data() + m_tailLength &&
                      m_window.size() >= m_tailLength + length;
  if (!inRoom && m_tailLength > 0) std::memcpy(Room(length), text, length);
  const bool inWindow = inRoom || m_tailLength > 0;
  const char* window = inWindow ? m_window.data() : text;
  const size_t windowLength = m_tailLength + length;

  const int hit = m_matcher.FindFirst(window, windowLength, m_tailWalk);
  if (hit >= 0) {
    m_blockPage = CBlockPage(m_keywords[hit]);
    return EVerdict::kBlocked;
  }

  // Keep what a keyword completed by a later chunk may begin with. With no
  // keyword to complete there is no walk to carry either.
  const size_t longest = m_matcher.Longest();
  const size_t keep = std::min(windowLength, longest > 0 ? longest - 1 : 0);
  const size_t drop = windowLength - keep;
  if (longest > 0) {
    m_tailWalk = m_matcher.Rule().Walk(reinterpret_cast<const unsigned char*>(window), 0, drop,
                                       m_tailWalk);
  }
  m_tailLength = keep;
  if (inWindow) {
    // The caller may still pass the chunk on from the window: the tail moves
    // to the front only when the next chunk needs the room.
    m_chunkAt = windowLength - length;
    m_chunkLength = length;
    m_tailAt = drop;
  } else {
    if (m_window.size() < keep) m_window.resize(keep);
    if (keep > 0) std::memcpy(m_window.data(), text + drop, keep);
    m_tailAt = 0;
  }
  return EVerdict::kClean;
}

bool CChunkScan::SwapWindow(std::vector<char>& other, size_t& begin, size_t& end) {
  if (m_chunkLength == 0) return false;
  begin = m_chunkAt;
  end = m_chunkAt + m_chunkLength;
  if (other.size() < m_tailLength) other.resize(m_tailLength);
  if (m_tailLength > 0) std::memcpy(other.data(), m_window.data() + m_tailAt, m_tailLength);
  m_window.swap(other);
  m_tailAt = 0;
  m_chunkLength = 0;
  return true;
}

void CChunkScan::Restart() {
  m_chunkLength = 0;
  m_tailAt = m_tailLength = 0;
  m_tailWalk = CWalkState();
  m_blockPage = CBlockPage();
}
