// The one holder of a COM reference: it owns exactly one reference on what it
// holds, so no early return can leak it or release it twice.
#pragma once

#include <utility>

template <typename T>
class CComRef {
 public:
  CComRef() noexcept = default;
  // Takes a reference of its own on p.
  explicit CComRef(T* p) noexcept : m_p(p) {
    if (m_p != nullptr) m_p->AddRef();
  }
  CComRef(const CComRef& other) noexcept : CComRef(other.m_p) {}
  CComRef(CComRef&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  ~CComRef() { Reset(); }

  CComRef& operator=(CComRef other) noexcept {
    std::swap(m_p, other.m_p);
    return *this;
  }

  // Holds p (with a reference of its own) and lets the old one go after, in
  // case both are the same object.
  void Reset(T* p = nullptr) noexcept {
    if (p != nullptr) p->AddRef();
    T* old = std::exchange(m_p, p);
    if (old != nullptr) old->Release();
  }
  // Adopts a reference the caller already owns.
  void Attach(T* p) noexcept {
    T* old = std::exchange(m_p, p);
    if (old != nullptr) old->Release();
  }
  // Gives the held reference to the caller.
  T* Detach() noexcept { return std::exchange(m_p, nullptr); }

  // For functions that return a new reference through a T** or void** out
  // parameter: whatever was held is let go first.
  T** Out() noexcept {
    Reset();
    return &m_p;
  }
  void** OutVoid() noexcept { return reinterpret_cast<void**>(Out()); }

  T* Get() const noexcept { return m_p; }
  T* operator->() const noexcept { return m_p; }
  explicit operator bool() const noexcept { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};
