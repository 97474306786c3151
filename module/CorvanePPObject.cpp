/*
 * Creates and counts the filter when no outer object is involved. CreateInstance constructs it
 * with a count of 0 and relies on QueryInterface for the caller's reference; the last Release
 * destroys it. Its lifetime also holds the module's lock count up.
 */
#include "CorvanePPObject.h"

#include <new>

#include "Module.h"

CCorvanePPObject::CCorvanePPObject() { g_module.Lock(); }

// Runs before the filter's own clean-up.
CCorvanePPObject::~CCorvanePPObject() { g_module.Unlock(); }

HRESULT CCorvanePPObject::CreateInstance(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  CCorvanePPObject* object = nullptr;
  try {
    object = new (std::nothrow) CCorvanePPObject;
  } catch (...) {
    object = nullptr;
  }
  if (object == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(riid, ppv);
  // No reference was taken, so the object is deleted directly; its destructor gives back the
  // module lock.
  if (FAILED(hr)) delete object;
  return hr;
}

HRESULT CCorvanePPObject::QueryInterface(REFIID riid, void** ppv) {
  return InternalQueryInterface(riid, ppv);
}

ULONG CCorvanePPObject::AddRef() { return static_cast<ULONG>(++m_count); }

ULONG CCorvanePPObject::Release() {
  const LONG count = --m_count;
  if (count == 0) {
    // Calls made during the clean-up must not start a second destruction.
    m_count = 1;
    delete this;
  }
  return static_cast<ULONG>(count);
}
