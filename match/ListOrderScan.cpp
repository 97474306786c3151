#include "ListOrderScan.h"

#include "CodePage.h"

int FindFirstKeyword(const CStringArray& keywords, const char* text, size_t length) {
  for (int i = 0; i < keywords.GetSize(); ++i) {
    const CString& keyword = keywords[i];
    if (FindAnsi(text, length, keyword.GetString(), keyword.GetLength()) >= 0) return i;
  }
  return -1;
}
