/*
 * Carries failure descriptions across COM calls. ReportComError turns UTF-8 into UTF-16 and leaves
 * it in the thread's error object; ComErrorText takes the text back out of a caught _com_error, or
 * has CodeText describe the bare code.
 */
#include "ComErrorInfo.h"

#include <cstdio>
#include <vector>

#include "Bstr.h"
#include "ComRef.h"

namespace {

// A length of -1 makes the result keep the terminating zero, which CodeText then removes.
std::string Utf8(const OLECHAR* text, int length) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(bytes > 0 ? static_cast<size_t>(bytes) : 0, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], bytes, nullptr, nullptr);
  return out;
}

// On Windows, a message that already holds the eight hex digits, with or without 0x, does not get
// the code appended again.
std::string CodeText(const _com_error& error) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(error.Error()));
#ifdef _WIN32
  // The system's words for its own codes; ADO's are not among them.
  std::string message = Utf8(error.ErrorMessage(), -1);
  if (!message.empty() && message.back() == '\0') message.pop_back();
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  // Without words of its own the system gives the code alone.
  if (message.find(code + 2) != std::string::npos) return message;
  if (!message.empty()) return message + " (" + code + ")";
#endif
  return std::string("error ") + code;
}

}  // namespace

HRESULT ReportComError(HRESULT hr, REFIID iid, const std::string& description) noexcept {
  try {
    const int units = description.empty() ? 0
                                          : MultiByteToWideChar(CP_UTF8, 0, description.data(),
                                                                static_cast<int>(description.size()), nullptr, 0);
    if (units > 0) {
      // One unit more than the conversion fills, so the text ends in the zero that SetDescription
      // relies on.
      std::vector<OLECHAR> wide(static_cast<size_t>(units) + 1, 0);
      MultiByteToWideChar(CP_UTF8, 0, description.data(), static_cast<int>(description.size()), wide.data(), units);
      CComRef<ICreateErrorInfo> created;
      CComRef<IErrorInfo> info;
      if (SUCCEEDED(CreateErrorInfo(created.Out())) && SUCCEEDED(created->SetGUID(iid)) &&
          SUCCEEDED(created->SetDescription(wide.data())) &&
          SUCCEEDED(created->QueryInterface(IID_IErrorInfo, info.OutVoid()))) {
        SetErrorInfo(0, info.Get());
        return hr;
      }
    }
  } catch (...) {
  }
  // Whatever failed above, an exception included, ends here, so that the caller does not take an
  // older failure's text for this one's.
  SetErrorInfo(0, nullptr);
  return hr;
}

std::string ComErrorText(const _com_error& error) {
  CComRef<IErrorInfo> info;
  // ErrorInfo() has already added a reference for the caller; the CComRef constructor would add a
  // second that nothing releases.
  info.Attach(error.ErrorInfo());
  CBstr description;
  if (info && SUCCEEDED(info->GetDescription(description.Out())) && description.Get() != nullptr &&
      SysStringLen(description.Get()) > 0) {
    return Utf8(description.Get(), static_cast<int>(SysStringLen(description.Get())));
  }
  return CodeText(error);
}
