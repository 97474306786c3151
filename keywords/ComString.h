// An owned COM string made from ANSI text (the ANSI code page), freed when it
// goes out of scope. Empty text gives an empty string, never a null one.
#pragma once

#include "Platform.h"

class CComString {
 public:
  // Raises _com_error when the text cannot be converted or stored.
  explicit CComString(const char* ansi);
  ~CComString();

  CComString(const CComString&) = delete;
  CComString& operator=(const CComString&) = delete;

  operator BSTR() const { return m_bstr; }
  // Hands the string over; the caller frees it.
  BSTR Detach();

 private:
  BSTR m_bstr = nullptr;
};
