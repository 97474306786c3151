/*
 * One keyword is searched through the whole text before the next is tried, so the cost grows with
 * list size times text length.
 */
#include "ListOrderScan.h"

#include <cstring>

#include "CodePage.h"

int FindFirstKeyword(const CStringArray& keywords, const char* text, size_t length) {
  for (int i = 0; i < keywords.GetSize(); ++i) {
    const CString& keyword = keywords[i];
    if (FindAnsi(text, length, keyword.GetString(), keyword.GetLength()) >= 0) return i;
  }
  return -1;
}

int FindFirstKeyword(const CStringArray& keywords, const char* text, size_t length,
                     const CBoundaryRule& rule, CWalkState start) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  for (int i = 0; i < keywords.GetSize(); ++i) {
    const size_t n = keywords[i].GetLength();
    if (n == 0) {
      if (length > 0) return i;
      continue;
    }
    CWalkState state = start;
    // Adding n to p, not subtracting it from length, keeps a keyword longer than the text from
    // wrapping. The step feeds bytes[p] to the walk before p moves on.
    for (size_t p = 0; p + n <= length; state = rule.Next(state, bytes[p]), ++p) {
      if (rule.Starts(state, bytes + p, length - p) &&
          std::memcmp(text + p, keywords[i].GetString(), n) == 0) {
        return i;
      }
    }
  }
  return -1;
}
