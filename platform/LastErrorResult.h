// The calling thread's last error as a failure code: a call that failed
// without setting one still fails.
#pragma once

#include "Platform.h"

inline HRESULT LastErrorResult() {
  const DWORD code = GetLastError();
  return code != 0 ? HRESULT_FROM_WIN32(code) : E_FAIL;
}
