// The COM plumbing shared by the ADO-shaped objects of the libmdb backend:
// a reference count, IUnknown and IDispatch for one ADO interface, and the
// ADO error codes they fail with.
#pragma once

#include <atomic>

#include "Ado.h"

// The high bit is set in each code, so FAILED() catches them; the low word is the ADO error
// number, 0x0E78 being 3704.
constexpr HRESULT kAdoObjectClosed = static_cast<HRESULT>(0x800A0E78U);
constexpr HRESULT kAdoNoCurrentRecord = static_cast<HRESULT>(0x800A0BCDU);
constexpr HRESULT kAdoItemNotFound = static_cast<HRESULT>(0x800A0CC1U);
constexpr HRESULT kAdoProviderNotFound = static_cast<HRESULT>(0x800A0E7AU);
constexpr HRESULT kAdoInvalidArgument = static_cast<HRESULT>(0x800A0BB9U);
constexpr HRESULT kAdoObjectOpen = static_cast<HRESULT>(0x800A0E79U);

// The count starts at one, so whoever creates the object owns that first reference and ends it
// with Release. The IDispatch methods answer E_NOTIMPL, so callers must go through the interface
// itself and not call by name.
template <typename Interface, const IID* piid>
class TMdbObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, *piid)) {
      *ppv = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Kept in a local because m_refs is gone once the object is deleted.
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count != nullptr) *count = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, DWORD, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, DWORD, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, DWORD, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

 protected:
  // Protected, so outside code cannot delete an object that others still hold; virtual, so that
  // the delete in Release destroys the derived class too.
  virtual ~TMdbObject() = default;

 private:
  std::atomic<ULONG> m_refs{1};
};
