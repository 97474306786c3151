// The COM error that the compiler's COM support raises on a failure code.
// Windows: mingw-w64's own header (what it lacks behind it is in
// windows/ComSupport.cpp). Natively: a small class of the same shape.
#pragma once

#ifdef _WIN32
#include <comdef.h>
#else
#include "native/WinTypes.h"

class _com_error {
 public:
  _com_error(HRESULT hr) noexcept : m_hresult(hr) {}
  virtual ~_com_error() = default;
  HRESULT Error() const noexcept { return m_hresult; }

 private:
  HRESULT m_hresult;
};

[[noreturn]] inline void _com_issue_error(HRESULT hr) { throw _com_error(hr); }
#endif
