// The one owner of a VARIANT: whatever it holds (a string, an interface, an
// array) is cleared on every way out of its scope.
#pragma once

#include "Platform.h"

class CVariant {
 public:
  // Starts zeroed, not only empty: a tag set without its value then clears a
  // null pointer rather than whatever was on the stack.
  CVariant() noexcept : m_value() { VariantInit(&m_value); }
  ~CVariant() { VariantClear(&m_value); }
  CVariant(const CVariant&) = delete;
  CVariant& operator=(const CVariant&) = delete;

  // Takes over what value owns; the caller must not clear it.
  void Attach(const VARIANT& value) noexcept {
    VariantClear(&m_value);
    m_value = value;
  }
  // For functions that fill a VARIANT out parameter: the old value goes first.
  VARIANT* Out() noexcept {
    VariantClear(&m_value);
    return &m_value;
  }

  VARIANT& Get() noexcept { return m_value; }
  const VARIANT& Get() const noexcept { return m_value; }

 private:
  VARIANT m_value;
};
