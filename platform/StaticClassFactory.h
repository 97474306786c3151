// A class object that lives as long as its owner (a static, or a scope that
// installs it), so its reference count owns nothing. Each instance comes from
// create, with a count of one, or is nullptr when it cannot be made.
#pragma once

#include <functional>
#include <utility>

#include "Platform.h"

class CStaticClassFactory : public IClassFactory {
 public:
  explicit CStaticClassFactory(std::function<IUnknown*()> create) : m_create(std::move(create)) {}
  virtual ~CStaticClassFactory() = default;
  CStaticClassFactory(const CStaticClassFactory&) = delete;
  CStaticClassFactory& operator=(const CStaticClassFactory&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    IUnknown* object = m_create();
    if (object == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  std::function<IUnknown*()> m_create;
};
