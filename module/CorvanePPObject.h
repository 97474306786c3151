// The filter object in its plain form: CCorvanePP with its own count. The
// class is apartment-threaded, so the count takes no lock.
#pragma once

#include "CorvanePP.h"
#include "Platform.h"

class CCorvanePPObject final : public CCorvanePP {
 public:
  // Creates the object and hands out riid of it; on failure nothing is left.
  static HRESULT CreateInstance(REFIID riid, void** ppv);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

 private:
  // Each object in existence holds one lock on the module.
  CCorvanePPObject();
  ~CCorvanePPObject() override;

  LONG m_count = 0;
};
