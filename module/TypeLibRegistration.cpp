/*
 * Finds a module's type library and adds it to or removes it from the system registration. Both
 * entry points go through LoadModuleTypeLib, which tries the module's own path first and then the
 * same path ending in ".tlb". Its path output is what RegisterModuleTypeLib registers and takes
 * the help folder from. Allocation failures are turned into E_OUTOFMEMORY here.
 */
#include "TypeLibRegistration.h"

#include <new>

#include "ComRef.h"
#include "LastErrorResult.h"

namespace {

typedef std::basic_string<OLECHAR> OleString;
typedef HRESULT(WINAPI* UnRegisterTypeLibFunc)(REFGUID, WORD, WORD, LCID, SYSKIND);

HRESULT ModulePath(HINSTANCE module, OleString* path) {
  char narrow[MAX_PATH];
  const DWORD length = GetModuleFileNameA(module, narrow, MAX_PATH);
  // A length that fills the buffer means the path was cut short, so it is refused rather than used
  // to load some other file.
  if (length == 0 || length >= MAX_PATH) return LastErrorResult();
  const int wide = MultiByteToWideChar(CP_ACP, 0, narrow, -1, nullptr, 0);
  if (wide <= 0) return E_FAIL;
  path->assign(static_cast<size_t>(wide), 0);
  MultiByteToWideChar(CP_ACP, 0, narrow, -1, &(*path)[0], wide);
  // The source length of -1 makes the count include the terminator, which must go or a later
  // append would land behind it.
  path->resize(static_cast<size_t>(wide) - 1);
  return S_OK;
}

}  // namespace

HRESULT LoadModuleTypeLib(HINSTANCE module, ITypeLib** typeLib, OleString* path) {
  *typeLib = nullptr;
  try {
    HRESULT hr = ModulePath(module, path);
    if (FAILED(hr)) return hr;
    hr = LoadTypeLib(path->c_str(), typeLib);
    if (SUCCEEDED(hr)) return hr;
    // A type library that was not built in sits beside the library as ".tlb".
    const size_t dot = path->rfind(OLECHAR('.'));
    const OLECHAR tlb[] = {'.', 't', 'l', 'b', 0};
    if (dot == OleString::npos) {
      path->append(tlb);
    } else {
      // For example, "C:\app\x.dll" becomes "C:\app\x.tlb".
      path->replace(dot, OleString::npos, tlb);
    }
    return LoadTypeLib(path->c_str(), typeLib);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT RegisterModuleTypeLib(HINSTANCE module) {
  CComRef<ITypeLib> typeLib;
  OleString path;
  HRESULT hr = LoadModuleTypeLib(module, typeLib.Out(), &path);
  if (FAILED(hr)) return hr;
  try {
    // The help folder keeps its separator: "C:\app\x.dll" gives "C:\app\".
    const size_t end = path.find_last_of(OleString{'\\', '/', ':'});
    OleString helpDir = end == OleString::npos ? OleString() : path.substr(0, end + 1);
    return RegisterTypeLib(typeLib.Get(), &path[0], &helpDir[0]);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT UnregisterModuleTypeLib(HINSTANCE module) {
  CComRef<ITypeLib> typeLib;
  OleString path;
  HRESULT hr = LoadModuleTypeLib(module, typeLib.Out(), &path);
  if (FAILED(hr)) return hr;
  TLIBATTR* attr = nullptr;
  hr = typeLib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  // If the library or its entry point is absent, hr still holds the success of GetLibAttr.
  if (HMODULE oleaut = LoadLibraryA("oleaut32.dll")) {
    auto unregister =
        reinterpret_cast<UnRegisterTypeLibFunc>(reinterpret_cast<void*>(GetProcAddress(oleaut, "UnRegisterTypeLib")));
    if (unregister != nullptr) {
      hr = unregister(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
    }
    FreeLibrary(oleaut);
  }
  // The attributes belong to the type library, so they go back to it after their last use and
  // while typeLib still holds its reference.
  typeLib->ReleaseTLibAttr(attr);
  return hr;
}
