// The warning page that replaces the rest of a page holding a keyword: the
// one place that knows its text.
#pragma once

#include <cstddef>

#include "CString.h"

class CBlockPage {
 public:
  CBlockPage() = default;
  // The page naming keyword (bytes of the ANSI code page, which go in
  // unescaped, as they stand), its meta tag naming metaCharset: the COM
  // filter's page is GB2312; a front end that re-encodes the page names the
  // charset it encodes it in.
  explicit CBlockPage(const CString& keyword, const char* metaCharset = kGb2312);

  const CString& Page() const { return m_page; }
  const CString& Keyword() const { return m_keyword; }
  bool Empty() const { return m_page.IsEmpty(); }

  // The keyword of the GB2312 block page that ends text[0, end), for a
  // front end that sees only the filter's output; false when none ends it.
  static bool EndsText(const char* text, size_t end, CString& keyword);

  static constexpr const char* kGb2312 = "gb2312";

 private:
  CString m_keyword;
  CString m_page;
};
