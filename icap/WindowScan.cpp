#include "WindowScan.h"

#include <cstring>

#include "CodePage.h"

CWindowScan::CWindowScan(const CKeywordSet& set, ECharset charset)
    : m_set(set), m_charset(charset), m_keep(set.Longest(charset) > 0 ? set.Longest(charset) - 1 : 0) {
  for (int b = 0; b < 256; ++b) m_lead[b] = IsAnsiLeadByte(static_cast<unsigned char>(b));
}

int CWindowScan::Scan(const char* window, size_t length) {
  m_text.append(window, length);
  const int hit = m_charset == ECharset::kGbk || m_charset == ECharset::kGb18030 ? FindAnsi() : FindEncoded();
  KeepTail();
  return hit;
}

int CWindowScan::FindAnsi() const { return m_set.AnsiMatcher().FindFirst(m_text.data(), m_text.size()); }

int CWindowScan::FindEncoded() const {
  // UTF-8 synchronises itself: a keyword's first byte never matches inside a
  // character. UTF-16 needs a whole code unit, so only even offsets count.
  const std::vector<std::string>& keywords = m_set.Encoded(m_charset);
  const size_t unit = CodeUnitSize(m_charset);
  for (size_t i = 0; i < keywords.size(); ++i) {
    if (!m_set.Convertible(m_charset, static_cast<int>(i))) continue;
    const std::string& k = keywords[i];
    if (k.empty()) {
      if (!m_text.empty()) return static_cast<int>(i);
      continue;
    }
    for (size_t at = m_text.find(k); at != std::string::npos; at = m_text.find(k, at + 1)) {
      if (at % unit == 0) return static_cast<int>(i);
    }
  }
  return -1;
}

void CWindowScan::KeepTail() {
  if (m_text.size() <= m_keep) return;
  size_t from = m_text.size() - m_keep;
  if (m_charset == ECharset::kGbk || m_charset == ECharset::kGb18030) {
    // The tail must start at a character boundary. The byte after one that
    // is no lead byte starts a character (it stood alone or ended a pair),
    // and so does the text's first byte: from there, pairs of lead bytes.
    const unsigned char* text = reinterpret_cast<const unsigned char*>(m_text.data());
    size_t q = from;
    while (q > 0 && m_lead[text[q - 1]]) --q;
    if ((from - q) % 2 != 0) --from;
  } else if (from % 2 != 0 && m_charset != ECharset::kUtf8) {
    --from;
  }
  m_text.erase(0, from);
}
