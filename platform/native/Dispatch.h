// Native stand-in for IDispatch, in its real vtable order. Our code only
// passes dispatch pointers along; the methods exist so derived interfaces
// keep the platform's slot numbers.
#pragma once

#include "Com.h"

struct ITypeInfo;
struct DISPPARAMS;
struct EXCEPINFO;
struct VARIANT;
typedef LONG DISPID;
typedef OLECHAR* LPOLESTR;

struct IDispatch : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, DWORD locale, ITypeInfo** info) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count,
                                                  DWORD locale, DISPID* ids) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, DWORD locale, WORD flags,
                                           DISPPARAMS* params, VARIANT* result,
                                           EXCEPINFO* exception, UINT* argError) = 0;

 protected:
  ~IDispatch() = default;
};
