// Which charset a page is in, from what the service sees before it scans the
// first window: the Content-Type header, a byte order mark, a <meta> charset.
#pragma once

#include <cstddef>
#include <string>

#include "Charset.h"

struct SCharsetChoice {
  ECharset charset;
  std::string label;   // as the page named it, for the log; the default's name otherwise
  const char* source;  // "header", "bom", "meta" or "default"
};

class CCharsetSniffer {
 public:
  explicit CCharsetSniffer(ECharset fallback) : m_fallback(fallback) {}

  // Content-Type's charset parameter, else a BOM, else a <meta> charset in
  // window, else the fallback. contentType may be null.
  SCharsetChoice Sniff(const char* contentType, const char* window, size_t length) const;

  // The charset parameter of a Content-Type value; empty when it has none.
  static std::string HeaderCharset(const char* contentType);
  // The first <meta> charset (either form) in the window; empty when none.
  static std::string MetaCharset(const char* window, size_t length);

 private:
  ECharset m_fallback;
};
