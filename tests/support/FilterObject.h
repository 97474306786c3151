// A filter object with a plain reference count, as the module's plain creator
// makes it, for tests that drive the object through its interfaces.
#pragma once

#include "CorvanePP.h"

class CFilterObject : public CCorvanePP {
 public:
  static IInternetProtocol* Create() {
    CFilterObject* object = new CFilterObject;
    IInternetProtocol* protocol = nullptr;
    object->QueryInterface(IID_IInternetProtocol, reinterpret_cast<void**>(&protocol));
    return protocol;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return InternalQueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG refs = --m_refs;
    if (refs == 0) {
      m_refs = 1;
      delete this;
    }
    return refs;
  }

 private:
  ULONG m_refs = 0;
};
