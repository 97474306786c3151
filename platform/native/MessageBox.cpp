/*
 * Builds "[caption] text" and a newline as one string, null counting as empty, writes it to stderr
 * and returns IDOK.
 */
#include "MessageBox.h"

#include <cstdio>
#include <string>

#include "../CodePage.h"

int MessageBoxA(HWND /*owner*/, LPCSTR text, LPCSTR caption, UINT /*type*/) {
  std::string out = "[" + AnsiToUtf8(caption != nullptr ? caption : "") + "] " +
                    AnsiToUtf8(text != nullptr ? text : "") + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
  return IDOK;
}
