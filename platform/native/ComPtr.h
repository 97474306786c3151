// Native stand-in for the compiler's COM smart pointer: one owned reference,
// creation by ProgID or CLSID string, and _com_error raised where the
// platform's class raises it (a null dereference, a null Release).
#pragma once

#include <cstring>
#include <new>
#include <vector>

#include "../ComError.h"
#include "ComClasses.h"
#include "Nls.h"

// As the platform's: the error carries the source's error information when
// the source says it leaves some for the interface riid.
[[noreturn]] inline void _com_issue_errorex(HRESULT hr, IUnknown* source, REFIID riid) {
  IErrorInfo* info = nullptr;
  ISupportErrorInfo* support = nullptr;
  if (source != nullptr &&
      SUCCEEDED(source->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)))) {
    // GetErrorInfo empties the thread's slot, so it runs only after the source has confirmed riid;
    // otherwise the error object stays for whoever asks next. S_FALSE counts as no information.
    if (support->InterfaceSupportsErrorInfo(riid) != S_OK || GetErrorInfo(0, &info) != S_OK) info = nullptr;
    support->Release();
  }
  throw _com_error(hr, info);
}

// Ties an interface type to its IID at compile time, so the smart pointer can query for the right
// interface without storing the IID.
template <typename T, const IID* piid>
class _com_IIID {
 public:
  typedef T Interface;
  static const IID& GetIID() { return *piid; }
};

template <typename IIID>
class _com_ptr_t {
 public:
  typedef typename IIID::Interface Interface;

  static const IID& GetIID() { return IIID::GetIID(); }

  _com_ptr_t() noexcept = default;
  _com_ptr_t(decltype(nullptr)) noexcept {}
  // Adds a reference of its own; the caller still owns, and must release, the one it came with.
  _com_ptr_t(Interface* p) noexcept : m_pInterface(p) { AddRefHeld(); }
  _com_ptr_t(const _com_ptr_t& other) noexcept : m_pInterface(other.m_pInterface) { AddRefHeld(); }
  ~_com_ptr_t() { ReleaseHeld(); }

  // The new pointer is stored and counted before the old one is released, so code run by that
  // Release already finds this object in its new state.
  _com_ptr_t& operator=(Interface* p) noexcept {
    if (p != m_pInterface) {
      Interface* old = m_pInterface;
      m_pInterface = p;
      AddRefHeld();
      if (old != nullptr) old->Release();
    }
    return *this;
  }
  _com_ptr_t& operator=(const _com_ptr_t& other) noexcept { return operator=(other.m_pInterface); }
  // The cast selects the Interface* overload; a bare nullptr would choose this one again and
  // recurse without end.
  _com_ptr_t& operator=(decltype(nullptr)) noexcept { return operator=(static_cast<Interface*>(nullptr)); }

  // The ANSI name goes through the ANSI code page; "{...}" is a CLSID string.
  HRESULT CreateInstance(const char* name, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
    if (name == nullptr) return E_INVALIDARG;
    // The size includes the NUL, so the converted text is terminated too: "ab" is passed as 3
    // bytes and gives 3 units.
    int size = static_cast<int>(std::strlen(name)) + 1;
    int count = MultiByteToWideChar(CP_ACP, 0, name, size, nullptr, 0);
    if (count == 0) return GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? E_OUTOFMEMORY : E_INVALIDARG;
    std::vector<OLECHAR> wide;
    // The function is noexcept, so an escaping bad_alloc would end the program.
    try {
      wide.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    if (MultiByteToWideChar(CP_ACP, 0, name, size, wide.data(), count) == 0) return E_OUTOFMEMORY;
    return CreateInstance(static_cast<LPCOLESTR>(wide.data()), outer, context);
  }
  HRESULT CreateInstance(LPCOLESTR name, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
    if (name == nullptr) return E_INVALIDARG;
    CLSID clsid;
    HRESULT hr = name[0] == u'{' ? CLSIDFromString(name, &clsid) : CLSIDFromProgID(name, &clsid);
    // A name that can't be resolved returns here, before the held reference is touched; only the
    // CLSID overload drops it.
    if (FAILED(hr)) return hr;
    return CreateInstance(clsid, outer, context);
  }
  HRESULT CreateInstance(const CLSID& clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
    ReleaseHeld();
    m_pInterface = nullptr;
    HRESULT hr;
    // The default CLSCTX_ALL is 0x17, and 0x17 & 0x14 is not zero, so default calls take this
    // path: create as IUnknown, run the object, then query for the interface.
    if ((context & (CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)) != 0) {
      IUnknown* unknown = nullptr;
      hr = CoCreateInstance(clsid, outer, context, IID_IUnknown, reinterpret_cast<void**>(&unknown));
      if (SUCCEEDED(hr)) {
        hr = OleRun(unknown);
        if (SUCCEEDED(hr)) hr = unknown->QueryInterface(GetIID(), reinterpret_cast<void**>(&m_pInterface));
        // The query took its own reference, so this one goes whether or not the steps above
        // succeeded.
        unknown->Release();
      }
    } else {
      hr = CoCreateInstance(clsid, outer, context, GetIID(), reinterpret_cast<void**>(&m_pInterface));
    }
    if (FAILED(hr)) m_pInterface = nullptr;
    return hr;
  }

  // Leaves the pointer null, so a second call raises E_POINTER.
  void Release() {
    if (m_pInterface == nullptr) _com_issue_error(E_POINTER);
    Interface* held = m_pInterface;
    m_pInterface = nullptr;
    held->Release();
  }

  Interface* operator->() const {
    if (m_pInterface == nullptr) _com_issue_error(E_POINTER);
    return m_pInterface;
  }
  // Lends the pointer without adding a reference; it is good only while something still holds the
  // object.
  operator Interface*() const noexcept { return m_pInterface; }
  explicit operator bool() const noexcept { return m_pInterface != nullptr; }
  Interface* GetInterfacePtr() const noexcept { return m_pInterface; }

 private:
  void AddRefHeld() noexcept {
    if (m_pInterface != nullptr) m_pInterface->AddRef();
  }
  void ReleaseHeld() noexcept {
    if (m_pInterface != nullptr) m_pInterface->Release();
  }

  // Null, or exactly one counted reference that the destructor gives back.
  Interface* m_pInterface = nullptr;
};

#define _COM_SMARTPTR_TYPEDEF(Interface, iid) \
  typedef _com_ptr_t<_com_IIID<Interface, &iid>> Interface##Ptr
