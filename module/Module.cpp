/*
 * Finds class objects for clients and runs registration over the object map. A class object is
 * created on the first request, cached in its map entry and reused until Term releases it. Init
 * must run before any of this, and Term ends the use of the creation lock.
 */
#include "Module.h"

#include <string>

#include "LastErrorResult.h"
#include "Registrar.h"
#include "TypeLibRegistration.h"

CModule g_module;

namespace {

// The acquire load pairs with the release store in GetClassObject: whoever sees the pointer also
// sees the finished object behind it.
IUnknown* LoadCached(ObjectMapEntry* entry) { return __atomic_load_n(&entry->pCF, __ATOMIC_ACQUIRE); }

}  // namespace

void CModule::Init(ObjectMapEntry* objectMap, HINSTANCE instance) {
  m_hInstance = instance;
  m_pObjMap = objectMap;
  m_nLockCnt = 0;
  InitializeCriticalSection(&m_csObjMap);
}

void CModule::Term() {
  for (ObjectMapEntry* entry = m_pObjMap; entry != nullptr && entry->pclsid != nullptr; ++entry) {
    IUnknown* cached = LoadCached(entry);
    if (cached != nullptr) {
      // The entry is emptied before the reference is given up, so that it does not point to a
      // destroyed object.
      __atomic_store_n(&entry->pCF, nullptr, __ATOMIC_RELEASE);
      cached->Release();
    }
  }
  DeleteCriticalSection(&m_csObjMap);
}

HRESULT CModule::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  HRESULT hr = S_OK;
  for (ObjectMapEntry* entry = m_pObjMap; entry != nullptr && entry->pclsid != nullptr; ++entry) {
    if (!IsEqualCLSID(*entry->pclsid, rclsid)) continue;
    if (LoadCached(entry) == nullptr) {
      EnterCriticalSection(&m_csObjMap);
      // Another thread may have created the object while this one waited for the lock; without the
      // second test it would be replaced and its reference lost.
      if (LoadCached(entry) == nullptr) {
        IUnknown* created = nullptr;
        hr = entry->pfnGetClassObject(entry->pfnCreateInstance, IID_IUnknown,
                                      reinterpret_cast<void**>(&created));
        // After a failed creation this stores null again, so the next request makes a new attempt.
        __atomic_store_n(&entry->pCF, created, __ATOMIC_RELEASE);
      }
      LeaveCriticalSection(&m_csObjMap);
    }
    if (IUnknown* cached = LoadCached(entry)) hr = cached->QueryInterface(riid, ppv);
    break;
  }
  // Reached with S_OK and no pointer when no entry matches the class; a creation error in hr is
  // kept.
  if (*ppv == nullptr && hr == S_OK) hr = CLASS_E_CLASSNOTAVAILABLE;
  return hr;
}

HRESULT CModule::RegisterServer() {
  for (ObjectMapEntry* entry = m_pObjMap; entry != nullptr && entry->pclsid != nullptr; ++entry) {
    if (entry->pfnGetObjectDescription != nullptr) continue;
    const HRESULT hr = entry->pfnUpdateRegistry(TRUE);
    if (FAILED(hr)) return hr;
  }
  // The type library comes last, and only when each registry script has succeeded.
  return RegisterModuleTypeLib(m_hInstance);
}

HRESULT CModule::UnregisterServer() {
  for (ObjectMapEntry* entry = m_pObjMap; entry != nullptr && entry->pclsid != nullptr; ++entry) {
    if (entry->pfnGetObjectDescription != nullptr) continue;
    // Results are ignored here, so one failing class does not keep the rest registered.
    entry->pfnUpdateRegistry(FALSE);
  }
  UnregisterModuleTypeLib(m_hInstance);
  return S_OK;
}

HRESULT CModule::UpdateRegistryFromResource(UINT id, BOOL bRegister) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(m_hInstance, path, MAX_PATH);
  // A truncated path would register a library that does not exist.
  if (length == 0 || length >= MAX_PATH) return LastErrorResult();
  try {
    std::string module;
    for (const char* p = path; *p != '\0'; ++p) {
      module += *p;
      // The script reader takes two apostrophes inside quotes as one: a folder It's goes in as
      // It''s and is read back as It's.
      if (*p == '\'') module += '\'';
    }
    CRegistrar registrar;
    HRESULT hr = registrar.AddReplacement("Module", module.c_str());
    if (FAILED(hr)) return hr;
    // The file is opened by the plain path; the doubled apostrophes are meant for the script text
    // alone.
    return bRegister ? registrar.ResourceRegister(path, id, "REGISTRY")
                     : registrar.ResourceUnregister(path, id, "REGISTRY");
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
