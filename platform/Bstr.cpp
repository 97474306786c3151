/*
 * Converts ANSI text to an owned BSTR in two passes, one to measure and one to fill.
 */
#include "Bstr.h"

#include <cstring>

CBstr CBstr::FromAnsi(const char* ansi) {
  if (ansi == nullptr) ansi = "";
  const int length = static_cast<int>(std::strlen(ansi));
  // MultiByteToWideChar rejects a zero length, so empty text skips both passes.
  const int count = length == 0 ? 0 : MultiByteToWideChar(CP_ACP, 0, ansi, length, nullptr, 0);
  if (length != 0 && count <= 0) _com_issue_error(E_INVALIDARG);
  CBstr text;
  text.m_text = SysAllocStringLen(nullptr, static_cast<UINT>(count));
  if (text.m_text == nullptr) _com_issue_error(E_OUTOFMEMORY);
  if (count > 0 && MultiByteToWideChar(CP_ACP, 0, ansi, length, text.m_text, count) != count) {
    _com_issue_error(E_INVALIDARG);
  }
  return text;
}
