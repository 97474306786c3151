// The keyword scan of one page, chunk by chunk, and the block page that ends
// it: the part of the filter that both front ends drive, with no COM in it.
#pragma once

#include <cstddef>

#include "CString.h"
#include "KeywordMatcher.h"

class CChunkScan {
 public:
  enum class EVerdict { kClean, kBlocked };

  // matcher: keywords compiled. Both must outlive the scan and stay as they
  // are while it runs.
  CChunkScan(const CKeywordMatcher& matcher, const CStringArray& keywords)
      : m_matcher(matcher), m_keywords(keywords) {}

  // Searches the next chunk of the page's text (narrow text of the ANSI code
  // page, its bytes up to its first NUL). Clean: the chunk's text goes on as
  // it is; blocked: BlockPage() goes in its place and the page ends there.
  EVerdict Scan(const char* text, size_t length);
  // Forgets the page scanned so far, for the next one.
  void Restart() { m_blockPage.Empty(); }

  // The warning page naming the keyword found; empty before a block.
  const CString& BlockPage() const { return m_blockPage; }

 private:
  const CKeywordMatcher& m_matcher;
  const CStringArray& m_keywords;
  CString m_blockPage;
};
