// The COM error that the compiler's COM support raises on a failure code.
// Windows: mingw-w64's own header (what it lacks behind it is in
// windows/ComSupport.cpp). Natively: a small class of the same shape, which
// carries the failing object's error information as the platform's does.
#pragma once

#ifdef _WIN32
#include <comdef.h>
#else
#include <utility>

#include "native/ErrorInfo.h"
#include "native/WinTypes.h"

class _com_error {
 public:
  // Takes over the reference on info unless told to add one of its own.
  _com_error(HRESULT hr, IErrorInfo* info = nullptr, bool addRef = false) noexcept
      : m_hresult(hr), m_pErrorInfo(info) {
    if (m_pErrorInfo != nullptr && addRef) m_pErrorInfo->AddRef();
  }
  _com_error(const _com_error& other) noexcept : _com_error(other.m_hresult, other.m_pErrorInfo, true) {}
  _com_error& operator=(const _com_error& other) noexcept {
    _com_error copy(other);
    std::swap(m_hresult, copy.m_hresult);
    std::swap(m_pErrorInfo, copy.m_pErrorInfo);
    return *this;
  }
  virtual ~_com_error() {
    if (m_pErrorInfo != nullptr) m_pErrorInfo->Release();
  }
  HRESULT Error() const noexcept { return m_hresult; }
  // A reference of the caller's own, or null when the object left none.
  IErrorInfo* ErrorInfo() const noexcept {
    if (m_pErrorInfo != nullptr) m_pErrorInfo->AddRef();
    return m_pErrorInfo;
  }

 private:
  HRESULT m_hresult;
  IErrorInfo* m_pErrorInfo;
};

[[noreturn]] inline void _com_issue_error(HRESULT hr) { throw _com_error(hr); }
#endif
