// The IUnknown of a fake partner that lives on the test's stack: it answers
// IUnknown and counts references, so a test can check what is still held.
#pragma once

#include "Platform.h"

template <typename Face>
class CFakeUnknown : public Face {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
  ULONG Refs() const { return m_refs; }

 private:
  ULONG m_refs = 0;
};
