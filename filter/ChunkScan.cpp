#include "ChunkScan.h"

#include "BlockPage.h"

CChunkScan::EVerdict CChunkScan::Scan(const char* text, size_t length) {
  // Each chunk is searched on its own; the earliest keyword of the list wins.
  const int hit = m_matcher.FindFirst(text, length);
  if (hit < 0) return EVerdict::kClean;
  m_blockPage = BuildBlockPage(m_keywords[hit]);
  return EVerdict::kBlocked;
}
