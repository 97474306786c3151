// The module object: the library's instance handle, its object map, its one
// lock count and the lock that serialises creating class objects.
#pragma once

#include "ObjectMap.h"
#include "Platform.h"

class CModule {
 public:
  void Init(ObjectMapEntry* objectMap, HINSTANCE instance);
  // Releases the cached class objects; objects still alive are left alone.
  void Term();

  LONG Lock() { return InterlockedIncrement(&m_nLockCnt); }
  LONG Unlock() { return InterlockedDecrement(&m_nLockCnt); }
  LONG GetLockCount() const { return m_nLockCnt; }
  HINSTANCE GetModuleInstance() const { return m_hInstance; }

  HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
  HRESULT RegisterServer();
  HRESULT UnregisterServer();
  // Applies registry script resource id with MODULE set to the library's path.
  HRESULT UpdateRegistryFromResource(UINT id, BOOL bRegister);

 private:
  HINSTANCE m_hInstance = nullptr;
  ObjectMapEntry* m_pObjMap = nullptr;
  volatile LONG m_nLockCnt = 0;
  CRITICAL_SECTION m_csObjMap{};
};

extern CModule g_module;
