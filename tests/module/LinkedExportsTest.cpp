// A client linked against the library's import library (as the driver is)
// reaches the library's own exports, not another library's of the same name.
#include <gtest/gtest.h>

#include "Corvane_h.h"
#include "Platform.h"

#ifndef _WIN32
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv);
extern "C" HRESULT DllCanUnloadNow();
#endif

namespace {

TEST(LinkedExports, ClassObjectThroughTheImportLibrary) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(S_OK, DllGetClassObject(CLSID_CorvanePP, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  IInternetProtocol* protocol = nullptr;
  EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&protocol)));
  factory->Release();
  ASSERT_NE(nullptr, protocol);
  protocol->Release();
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

}  // namespace
