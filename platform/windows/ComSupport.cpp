// What mingw-w64's <comdef.h>/<comutil.h> declare but no library of it supplies.
#include "Platform.h"

#include <olectl.h>

#include "LastErrorResult.h"

void WINAPI _com_issue_errorex(HRESULT hr, IUnknown* source, REFIID riid) {
  IErrorInfo* info = nullptr;
  if (source != nullptr) {
    ISupportErrorInfo* support = nullptr;
    if (SUCCEEDED(source->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)))) {
      if (support->InterfaceSupportsErrorInfo(riid) != S_OK || GetErrorInfo(0, &info) != S_OK) {
        info = nullptr;
      }
      support->Release();
    }
  }
  // The handler takes over the reference on info.
  __mingw_com_error_handler(hr, info);
}

namespace _com_util {

BSTR WINAPI ConvertStringToBSTR(const char* src) {
  if (src == nullptr) return nullptr;
  int count = MultiByteToWideChar(CP_ACP, 0, src, -1, nullptr, 0);
  if (count <= 0) _com_issue_error(LastErrorResult());
  BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(count - 1));
  if (text == nullptr) _com_issue_error(E_OUTOFMEMORY);
  if (MultiByteToWideChar(CP_ACP, 0, src, -1, text, count) <= 0) {
    HRESULT hr = LastErrorResult();
    SysFreeString(text);
    _com_issue_error(hr);
  }
  return text;
}

// The caller owns the result and frees it with delete[].
char* WINAPI ConvertBSTRToString(BSTR src) {
  if (src == nullptr) return nullptr;
  int chars = static_cast<int>(SysStringLen(src)) + 1;  // with the terminator
  int bytes = WideCharToMultiByte(CP_ACP, 0, src, chars, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) _com_issue_error(LastErrorResult());
  char* text = new char[bytes];
  if (WideCharToMultiByte(CP_ACP, 0, src, chars, text, bytes, nullptr, nullptr) <= 0) {
    HRESULT hr = LastErrorResult();
    delete[] text;
    _com_issue_error(hr);
  }
  return text;
}

}  // namespace _com_util

// The "argument left out" value of optional COM parameters.
_variant_t vtMissing(DISP_E_PARAMNOTFOUND, VT_ERROR);
