// The one owner of a BSTR: freed on every way out of its scope.
#pragma once

#include <utility>

#include "Platform.h"

class CBstr {
 public:
  CBstr() noexcept = default;
  CBstr(CBstr&& other) noexcept : m_text(std::exchange(other.m_text, nullptr)) {}
  CBstr& operator=(CBstr&& other) noexcept {
    if (this != &other) Attach(std::exchange(other.m_text, nullptr));
    return *this;
  }
  ~CBstr() { SysFreeString(m_text); }
  CBstr(const CBstr&) = delete;
  CBstr& operator=(const CBstr&) = delete;

  // The text in the ANSI code page, converted; empty text gives an empty
  // string, never a null one. Raises _com_error when it cannot be converted
  // or stored.
  static CBstr FromAnsi(const char* ansi);

  // Adopts a string the caller already owns.
  void Attach(BSTR text) noexcept { SysFreeString(std::exchange(m_text, text)); }
  // Gives the string to the caller, who frees it.
  BSTR Detach() noexcept { return std::exchange(m_text, nullptr); }
  // For functions that return a new string through a BSTR* out parameter.
  BSTR* Out() noexcept {
    Attach(nullptr);
    return &m_text;
  }

  BSTR Get() const noexcept { return m_text; }

 private:
  BSTR m_text = nullptr;
};
