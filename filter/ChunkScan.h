// The keyword scan of one page, chunk by chunk, and the block page that ends
// it: the part of the filter that both front ends drive, with no COM in it.
//
// Reads may cut a page anywhere, even inside a character or a keyword, and
// the verdict must not depend on where: the walk over character boundaries
// carries from chunk to chunk, and each chunk is searched together with the
// last (longest keyword - 1) bytes of the text before it. That text held no
// keyword, so whatever the search finds ends in the new chunk. A chunk that
// the caller puts in Room() is searched there, behind the tail, uncopied.
#pragma once

#include <cstddef>
#include <vector>

#include "BlockPage.h"
#include "CString.h"
#include "KeywordMatcher.h"
#include "WalkState.h"

class CChunkScan {
 public:
  enum class EVerdict { kClean, kBlocked };

  // matcher: keywords compiled, for the encoding of the texts to come. Both
  // must outlive the scan and stay as they are while it runs.
  CChunkScan(const CKeywordMatcher& matcher, const CStringArray& keywords)
      : m_matcher(matcher), m_keywords(keywords) {}

  // Searches the next chunk of the page's text (for the COM filter, narrow
  // text of the ANSI code page up to its first NUL). Clean: the chunk's text
  // goes on as it is; blocked: BlockPage() goes in its place, naming the
  // lowest-index keyword found in this chunk's search, and the page ends.
  EVerdict Scan(const char* text, size_t length);
  // Where the next chunk may be put, up to length bytes: right after the
  // tail, so that Scan searches both without copying the chunk. What is put
  // there stays as it is through its Scan, until the next Room or Restart.
  char* Room(size_t length);
  // After a clean Scan of a chunk put in Room(), hands that chunk over
  // uncopied: the window that holds it at [begin, end) is swapped with
  // `other`, which becomes the window, holding the tail. false, changing
  // nothing, when the last Scan was not of such a chunk.
  bool SwapWindow(std::vector<char>& other, size_t& begin, size_t& end);
  // Forgets the page scanned so far, for the next one.
  void Restart();

  // The warning page naming the keyword found; empty before a block.
  const CBlockPage& BlockPage() const { return m_blockPage; }

 private:
  const CKeywordMatcher& m_matcher;
  const CStringArray& m_keywords;
  // The tail of the text so far (m_tailLength bytes from m_tailAt), and the
  // room after it once the tail is at the front; its size only grows, so it
  // is not cleared or filled again.
  std::vector<char> m_window;
  size_t m_tailAt = 0;
  size_t m_tailLength = 0;
  // The chunk of the last clean Scan, while it is in the window.
  size_t m_chunkAt = 0;
  size_t m_chunkLength = 0;
  CWalkState m_tailWalk;  // the walk at the tail's first byte
  CBlockPage m_blockPage;
};
