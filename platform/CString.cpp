/*
 * Holds the string operations that need more than a line: searching, trimming and formatting.
 * Searching and right trimming step by whole characters of the ANSI code page, through FindAnsi
 * and AnsiCharLength.
 */
#include "CString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CodePage.h"

namespace {
bool IsWhiteSpace(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }
}  // namespace

int CString::Find(const char* sub, int start) const {
  if (sub == nullptr || start < 0) return -1;
  if (static_cast<size_t>(start) >= m_text.size()) return -1;
  // FindAnsi counts from start, so start is added back; start itself must lie on a character
  // boundary.
  long at = FindAnsi(m_text.data() + start, m_text.size() - start, sub, std::strlen(sub));
  return at < 0 ? -1 : start + static_cast<int>(at);
}

CString& CString::TrimLeft() {
  size_t i = 0;
  while (i < m_text.size() && IsWhiteSpace(m_text[i])) ++i;
  m_text.erase(0, i);
  return *this;
}

// Walks forward because a double-byte character cannot be recognised reliably from its end;
// runStart marks the white space run that reaches the current position, and any other character
// resets it.
CString& CString::TrimRight() {
  const char* text = m_text.data();
  const char* end = text + m_text.size();
  const char* runStart = nullptr;
  for (const char* p = text; p < end; p += AnsiCharLength(p, end)) {
    if (IsWhiteSpace(*p)) {
      if (runStart == nullptr) runStart = p;
    } else {
      runStart = nullptr;
    }
  }
  if (runStart != nullptr) m_text.resize(runStart - text);
  return *this;
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Measuring consumes an argument list, so it works on a copy and leaves args for the real
  // output.
  va_list copy;
  va_copy(copy, args);
  int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed < 0) {
    m_text.clear();
  } else {
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<size_t>(needed));
    m_text.swap(text);
  }
  va_end(args);
}
