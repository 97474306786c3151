// The real Corvane library, loaded at run time as COM loads an in-process
// server, and unloaded again so that every test starts from a fresh load.
#pragma once

#include <string>

#include "Platform.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

class LoadedLibrary {
 public:
  typedef HRESULT(WINAPI* CanUnloadNowFunc)();
  typedef HRESULT(WINAPI* GetClassObjectFunc)(REFCLSID, REFIID, void**);

  static const char* Path() { return CORVANE_LIBRARY; }

  LoadedLibrary() {
#ifdef _WIN32
    m_handle = LoadLibraryA(Path());
#else
    m_handle = dlopen(Path(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (m_handle == nullptr) return;
    DllCanUnloadNow = reinterpret_cast<CanUnloadNowFunc>(Symbol("DllCanUnloadNow"));
    DllGetClassObject = reinterpret_cast<GetClassObjectFunc>(Symbol("DllGetClassObject"));
  }
  ~LoadedLibrary() {
    if (m_handle == nullptr) return;
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(m_handle));
#else
    dlclose(m_handle);
#endif
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool Loaded() const { return m_handle != nullptr && DllCanUnloadNow != nullptr && DllGetClassObject != nullptr; }

  // Whether the library is still mapped into the process.
  static bool IsMapped() {
#ifdef _WIN32
    return GetModuleHandleA(Path()) != nullptr;
#else
    void* handle = dlopen(Path(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
#endif
  }

  CanUnloadNowFunc DllCanUnloadNow = nullptr;
  GetClassObjectFunc DllGetClassObject = nullptr;

 private:
  void* Symbol(const char* name) {
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name));
#else
    return dlsym(m_handle, name);
#endif
  }

  void* m_handle = nullptr;
};
