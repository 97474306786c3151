// A TDispatchObject that leaves a description of its failures for its caller
// (ReportComError), as ADO's objects do, and says so through
// ISupportErrorInfo for its interface and for the one its callers raise its
// errors against (ADO's Connection15 for _Connection), so that the COM error
// the caller catches carries the description.
#pragma once

#include "DispatchObject.h"

template <typename Interface, const IID* piid, const IID* piidRaised>
class TErrorInfoObject : public TDispatchObject<Interface, piid>, public ISupportErrorInfo {
  typedef TDispatchObject<Interface, piid> Base;

 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv != nullptr && IsEqualIID(riid, IID_ISupportErrorInfo)) {
      *ppv = static_cast<ISupportErrorInfo*>(this);
      AddRef();
      return S_OK;
    }
    return Base::QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return Base::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return Base::Release(); }
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return IsEqualIID(riid, *piid) || IsEqualIID(riid, *piidRaised) ? S_OK : S_FALSE;
  }
};
