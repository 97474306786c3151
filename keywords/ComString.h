// A transitional name for CBstr::FromAnsi, kept only while a caller of it
// remains; new code uses CBstr.
#pragma once

#include "Bstr.h"

class CComString : public CBstr {
 public:
  explicit CComString(const char* ansi) : CBstr(CBstr::FromAnsi(ansi)) {}
  operator BSTR() const { return Get(); }
};
