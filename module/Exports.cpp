/*
 * Connects the library's entry points to the one module object. The process attach call must come
 * first, since it sets the object map and the lock that the other calls use.
 */
#include "Exports.h"

#include "Module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module.Init(g_objectMap, instance);
    // Thread attach and detach notices would do nothing above, so they are switched off.
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    g_module.Term();
  }
  return TRUE;
}

extern "C" HRESULT WINAPI DllCanUnloadNow() {
  return g_module.GetLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return g_module.GetClassObject(rclsid, riid, ppv);
}

extern "C" HRESULT WINAPI DllRegisterServer() { return g_module.RegisterServer(); }

extern "C" HRESULT WINAPI DllUnregisterServer() { return g_module.UnregisterServer(); }
