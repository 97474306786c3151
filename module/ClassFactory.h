// The class object: IClassFactory over an instance creator. The module keeps
// one reference in its object map; a client's first reference locks the
// module, its last one unlocks it.
#pragma once

#include "ObjectMap.h"
#include "Platform.h"

class CClassFactory final : public IClassFactory {
 public:
  // The class-object creator of the object map.
  static HRESULT CreateInstance(InstanceCreator creator, REFIID riid, void** ppv);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  explicit CClassFactory(InstanceCreator creator);
  ~CClassFactory();
  CClassFactory(const CClassFactory&) = delete;
  CClassFactory& operator=(const CClassFactory&) = delete;

  volatile LONG m_count = 0;
  CRITICAL_SECTION m_guard{};
  InstanceCreator m_pfnCreateInstance;
};
