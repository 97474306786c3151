// Native stand-ins for COM's error information: the object that failed
// leaves a description for the thread (CreateErrorInfo, SetErrorInfo), says
// for which interfaces it does (ISupportErrorInfo), and its caller takes it
// (GetErrorInfo), as ADO reports its failures.
#pragma once

#include "Com.h"
#include "Dispatch.h"
#include "OleAuto.h"

struct IErrorInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) = 0;

 protected:
  ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guid) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR source) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR description) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR helpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD helpContext) = 0;

 protected:
  ~ICreateErrorInfo() = default;
};

struct ISupportErrorInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};

extern const IID IID_IErrorInfo;
extern const IID IID_ICreateErrorInfo;
extern const IID IID_ISupportErrorInfo;

// A new, empty error object; E_OUTOFMEMORY when none can be made.
HRESULT CreateErrorInfo(ICreateErrorInfo** created);
// The thread's error object from now on (one reference taken; null clears it).
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Gives the caller the thread's error object and clears it: S_OK, or S_FALSE
// and null when there is none.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);
