#include "ChunkScan.h"

#include <algorithm>

#include "BlockPage.h"

CChunkScan::EVerdict CChunkScan::Scan(const char* text, size_t length) {
  // An empty chunk completes no keyword: the text before it had none.
  if (length == 0) return EVerdict::kClean;
  // Without a tail the chunk is searched where it lies.
  const bool withTail = !m_window.empty();
  if (withTail) m_window.append(text, length);
  const char* window = withTail ? m_window.data() : text;
  const size_t windowLength = withTail ? m_window.size() : length;

  const int hit = m_matcher.FindFirst(window, windowLength, m_tailWalk);
  if (hit >= 0) {
    m_blockPage = BuildBlockPage(m_keywords[hit]);
    return EVerdict::kBlocked;
  }

  // Keep what a keyword completed by a later chunk may begin with.
  const size_t longest = m_matcher.Longest();
  const size_t keep = std::min(windowLength, longest > 0 ? longest - 1 : 0);
  const size_t drop = windowLength - keep;
  m_tailWalk = m_matcher.Rule().Walk(reinterpret_cast<const unsigned char*>(window), 0, drop,
                                     m_tailWalk);
  if (withTail) {
    m_window.erase(0, drop);
  } else {
    m_window.assign(text + drop, keep);
  }
  return EVerdict::kClean;
}

void CChunkScan::Restart() {
  m_window.clear();
  m_tailWalk = CWalkState();
  m_blockPage.Empty();
}
