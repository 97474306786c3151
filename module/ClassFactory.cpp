/*
 * Hands out class objects that pass each creation request on to an instance creator. The static
 * CreateInstance builds a factory with a count of 0 and lets QueryInterface take the first
 * reference. After that, AddRef and Release tie the module's lock count to the step between one
 * reference and two.
 */
#include "ClassFactory.h"

#include <new>

#include "Module.h"

CClassFactory::CClassFactory(InstanceCreator creator) : m_pfnCreateInstance(creator) {
  InitializeCriticalSection(&m_guard);
}

CClassFactory::~CClassFactory() { DeleteCriticalSection(&m_guard); }

HRESULT CClassFactory::CreateInstance(InstanceCreator creator, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  CClassFactory* factory = nullptr;
  // The nothrow form covers the allocation alone; the handler turns an exception from the
  // constructor into the same null result.
  try {
    factory = new (std::nothrow) CClassFactory(creator);
  } catch (...) {
    factory = nullptr;
  }
  if (factory == nullptr) return E_OUTOFMEMORY;
  // The module's own reference: it brings the count to 1 and locks nothing.
  const HRESULT hr = factory->QueryInterface(riid, ppv);
  // A failed QueryInterface took no reference, so the count is still 0 and Release can't be used
  // to destroy the factory.
  if (FAILED(hr)) delete factory;
  return hr;
}

HRESULT CClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
  AddRef();
  *ppv = static_cast<IClassFactory*>(this);
  return S_OK;
}

ULONG CClassFactory::AddRef() {
  EnterCriticalSection(&m_guard);
  const LONG count = InterlockedIncrement(&m_count);
  // The count goes 0 to 1 for the object map and 1 to 2 for the first client, so only the second
  // step locks.
  if (count == 2) g_module.Lock();
  LeaveCriticalSection(&m_guard);
  return static_cast<ULONG>(count);
}

ULONG CClassFactory::Release() {
  EnterCriticalSection(&m_guard);
  const LONG count = InterlockedDecrement(&m_count);
  // The section is left before the deletion below, because the destructor deletes it.
  LeaveCriticalSection(&m_guard);
  if (count == 0) {
    m_count = 1;
    delete this;
  } else if (count == 1) {
    g_module.Unlock();
  }
  return static_cast<ULONG>(count);
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // Under COM's aggregation rule an outer object may ask a new inner object for IUnknown alone.
  if (outer != nullptr && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  return m_pfnCreateInstance(outer, riid, ppv);
}

HRESULT CClassFactory::LockServer(BOOL lock) {
  if (lock) {
    g_module.Lock();
  } else {
    g_module.Unlock();
  }
  return S_OK;
}
