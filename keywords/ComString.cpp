#include "ComString.h"

#include <cstring>

CComString::CComString(const char* ansi) {
  if (ansi == nullptr) ansi = "";
  int length = static_cast<int>(std::strlen(ansi));
  int count = length == 0 ? 0 : MultiByteToWideChar(CP_ACP, 0, ansi, length, nullptr, 0);
  if (length != 0 && count <= 0) _com_issue_error(E_INVALIDARG);
  m_bstr = SysAllocStringLen(nullptr, static_cast<UINT>(count));
  if (m_bstr == nullptr) _com_issue_error(E_OUTOFMEMORY);
  if (count > 0 && MultiByteToWideChar(CP_ACP, 0, ansi, length, m_bstr, count) != count) {
    SysFreeString(m_bstr);
    m_bstr = nullptr;
    _com_issue_error(E_INVALIDARG);
  }
}

CComString::~CComString() { SysFreeString(m_bstr); }

BSTR CComString::Detach() {
  BSTR text = m_bstr;
  m_bstr = nullptr;
  return text;
}
