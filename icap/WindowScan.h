// The scan of one page, window after window, in the page's charset: each
// window is searched together with the tail of the text before it, so the
// verdict does not depend on where windows or reads split the page.
#pragma once

#include <cstddef>
#include <string>

#include "Charset.h"
#include "KeywordSet.h"

class CWindowScan {
 public:
  // charset: not kOther. set must outlive the scan.
  CWindowScan(const CKeywordSet& set, ECharset charset);

  // The lowest list index among the keywords that occur at a character
  // boundary in the text so far and end in this window; -1 when none does.
  int Scan(const char* window, size_t length);

 private:
  int FindAnsi() const;
  int FindEncoded() const;
  void KeepTail();

  const CKeywordSet& m_set;
  const ECharset m_charset;
  const size_t m_keep;  // longest keyword - 1, in bytes
  bool m_lead[256];
  std::string m_text;   // the kept tail, then the window; starts at a character boundary
};
