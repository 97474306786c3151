// The one owner of an open registry key: closed on every way out of its scope.
#pragma once

#include <utility>

#include "Platform.h"

class CRegKey {
 public:
  CRegKey() noexcept = default;
  CRegKey(CRegKey&& other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}
  CRegKey& operator=(CRegKey&& other) noexcept {
    if (this != &other) {
      Close();
      m_key = std::exchange(other.m_key, nullptr);
    }
    return *this;
  }
  ~CRegKey() { Close(); }
  CRegKey(const CRegKey&) = delete;
  CRegKey& operator=(const CRegKey&) = delete;

  // For the functions that open or create a key through an HKEY* out
  // parameter: the key held before is closed first.
  HKEY* Out() noexcept {
    Close();
    return &m_key;
  }
  void Close() noexcept {
    if (m_key != nullptr) RegCloseKey(std::exchange(m_key, nullptr));
  }

  HKEY Get() const noexcept { return m_key; }

 private:
  HKEY m_key = nullptr;
};
