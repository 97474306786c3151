// Installs the libmdb backend as ADODB.Connection and ADODB.Recordset when
// the program starts, as an installed ADO would be found in the registry.
#include <new>

#include "MdbConnection.h"
#include "MdbRecordset.h"

namespace {

const CLSID CLSID_Connection = {0x00000514, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
const CLSID CLSID_Recordset = {0x00000535, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

template <typename T>
class CMdbClassFactory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Static objects: the counts do not own them.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // Aggregation would need T to pass its IUnknown calls on to the outer object, and nothing here
    // hands that object to T.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    T* object = new (std::nothrow) T;
    if (object == nullptr) return E_OUTOFMEMORY;
    // QueryInterface takes the caller's reference, and Release then gives up the one held since
    // creation. The order matters: released first, the object would be gone before it could be
    // asked. When the interface is refused, the same Release disposes of the object.
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

CMdbClassFactory<CMdbConnection> g_connectionFactory;
CMdbClassFactory<CMdbRecordset> g_recordsetFactory;

struct CInstall {
  CInstall() {
    CoInstallClass(u"ADODB.Connection", CLSID_Connection, &g_connectionFactory);
    CoInstallClass(u"ADODB.Recordset", CLSID_Recordset, &g_recordsetFactory);
  }
};

// Has to stay below the two factories: objects in one source file are constructed in the order of
// their definitions, so both exist when their addresses are registered.
const CInstall g_install;

}  // namespace
