/*
 * Carries error details from the code that failed to its caller through one slot per thread. The
 * failing side gets an object from CreateErrorInfo, fills it through ICreateErrorInfo, queries it
 * for IErrorInfo and passes that to SetErrorInfo, which stores a counted reference. GetErrorInfo
 * moves that reference to the caller and leaves the slot empty. Texts are copied on the way in and
 * out, so no buffer is shared with the object.
 */
#include "ErrorInfo.h"

#include <atomic>
#include <new>

namespace {

// One error object: written once by the object that failed, then read.
class CErrorInfo final : public IErrorInfo, public ICreateErrorInfo {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    // Both bases derive from IUnknown separately; answering with the IErrorInfo side each time
    // keeps the object's COM identity a single address.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IErrorInfo)) {
      *ppv = static_cast<IErrorInfo*>(this);
    } else if (IsEqualIID(riid, IID_ICreateErrorInfo)) {
      *ppv = static_cast<ICreateErrorInfo*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because m_refs is gone after the delete.
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) override {
    if (guid == nullptr) return E_INVALIDARG;
    *guid = m_guid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) override { return Copy(m_source, source); }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) override { return Copy(m_description, description); }
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) override { return Copy(m_helpFile, helpFile); }
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) override {
    if (helpContext == nullptr) return E_INVALIDARG;
    *helpContext = m_helpContext;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guid) override {
    m_guid = guid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR source) override { return Keep(source, m_source); }
  HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR description) override { return Keep(description, m_description); }
  HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR helpFile) override { return Keep(helpFile, m_helpFile); }
  HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD helpContext) override {
    m_helpContext = helpContext;
    return S_OK;
  }

 private:
  ~CErrorInfo() {
    SysFreeString(m_source);
    SysFreeString(m_description);
    SysFreeString(m_helpFile);
  }
  // The caller owns the copy and frees it. An unset field gives null with S_OK; null from a set
  // field means memory ran out.
  static HRESULT Copy(BSTR text, BSTR* out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = text != nullptr ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
    return text == nullptr || *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  // Copies before freeing, so a failed allocation leaves the old text in place. Null clears the
  // field.
  static HRESULT Keep(LPOLESTR text, BSTR& field) {
    BSTR copy = text != nullptr ? SysAllocString(text) : nullptr;
    if (text != nullptr && copy == nullptr) return E_OUTOFMEMORY;
    SysFreeString(field);
    field = copy;
    return S_OK;
  }

  // Starts at 1, the reference that CreateErrorInfo hands to its caller.
  std::atomic<ULONG> m_refs{1};
  GUID m_guid = {};
  BSTR m_source = nullptr;
  BSTR m_description = nullptr;
  BSTR m_helpFile = nullptr;
  DWORD m_helpContext = 0;
};

// The thread's error object, let go when the thread ends.
class CThreadErrorInfo {
 public:
  ~CThreadErrorInfo() { Replace(nullptr); }
  // Takes over the caller's reference to info and adds none.
  void Replace(IErrorInfo* info) {
    IErrorInfo* old = m_info;
    m_info = info;
    if (old != nullptr) old->Release();
  }
  // The slot's reference passes to the caller, so nothing is released here.
  IErrorInfo* Take() {
    IErrorInfo* info = m_info;
    m_info = nullptr;
    return info;
  }

 private:
  IErrorInfo* m_info = nullptr;
};

thread_local CThreadErrorInfo t_errorInfo;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** created) {
  if (created == nullptr) return E_INVALIDARG;
  CErrorInfo* info = new (std::nothrow) CErrorInfo;
  *created = info;
  return info != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG /*reserved*/, IErrorInfo* info) {
  // Must come before Replace: if the slot holds the sole reference to this same object, the count
  // goes 1, 2, 1 instead of reaching 0 and deleting it.
  if (info != nullptr) info->AddRef();
  t_errorInfo.Replace(info);
  return S_OK;
}

HRESULT GetErrorInfo(ULONG /*reserved*/, IErrorInfo** info) {
  if (info == nullptr) return E_INVALIDARG;
  *info = t_errorInfo.Take();
  return *info != nullptr ? S_OK : S_FALSE;
}
