/*
 * Builds the filter for use inside another COM object. The aggregate keeps the reference count
 * that decides its lifetime and answers IUnknown itself, while other interfaces come from the
 * contained filter, whose references count on the outer object. CreateInstance starts from a count
 * of 0, and its QueryInterface call takes the first reference.
 */
#include "CorvanePPAggregate.h"

#include <new>

#include "Module.h"

HRESULT CCorvanePPAggregate::CContained::QueryInterface(REFIID riid, void** ppv) {
  // The outer object is asked first, so that a client sees one set of interfaces whichever face it
  // holds.
  const HRESULT hr = m_pOuter->QueryInterface(riid, ppv);
  if (SUCCEEDED(hr)) return hr;
  // What the outer object refuses, the filter's own table may still answer.
  return InternalQueryInterface(riid, ppv);
}

CCorvanePPAggregate::CCorvanePPAggregate(IUnknown* outer) : m_contained(outer) { g_module.Lock(); }

// Runs before the contained filter's clean-up.
CCorvanePPAggregate::~CCorvanePPAggregate() { g_module.Unlock(); }

HRESULT CCorvanePPAggregate::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer == nullptr) return E_INVALIDARG;
  CCorvanePPAggregate* aggregate = nullptr;
  try {
    aggregate = new (std::nothrow) CCorvanePPAggregate(outer);
  } catch (...) {
    aggregate = nullptr;
  }
  if (aggregate == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = aggregate->QueryInterface(riid, ppv);
  if (FAILED(hr)) delete aggregate;
  return hr;
}

HRESULT CCorvanePPAggregate::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // This must stay the aggregate's own IUnknown: the outer object destroys the aggregate by
  // releasing it.
  if (IsEqualIID(riid, IID_IUnknown)) {
    AddRef();
    *ppv = static_cast<IUnknown*>(this);
    return S_OK;
  }
  return m_contained.InternalQueryInterface(riid, ppv);
}

ULONG CCorvanePPAggregate::AddRef() { return static_cast<ULONG>(++m_count); }

ULONG CCorvanePPAggregate::Release() {
  const LONG count = --m_count;
  if (count == 0) {
    // A paired AddRef and Release during destruction now goes 1, 2, 1 and does not reach 0 again.
    m_count = 1;
    delete this;
  }
  return static_cast<ULONG>(count);
}
