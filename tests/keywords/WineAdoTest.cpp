// Windows build: the store against the system's own ADO (under Wine: no Jet
// provider, and no _Connection of the ADO 2.5 identity).
#include <gtest/gtest.h>

#include <cstdio>

#include "Ado.h"
#include "AdoConnection.h"
#include "Bstr.h"
#include "KeywordLoad.h"
#include "Keywords.h"
#include "support/MessageBoxCapture.h"

namespace {

TEST(SystemAdo, TheLoadFailsCleanlyWithTheFirstWarning) {
  CMessageBoxCapture boxes;
  g_keywords.RemoveAll();
  g_keywordsLoaded.store(false);
  EnsureKeywordsLoaded();
  EnsureKeywordsLoaded();
  EXPECT_TRUE(g_keywordsLoaded.load());
  EXPECT_EQ(0, g_keywords.GetSize());
  const CapturedBox cannotConnect = {Gb("关键字数据库无法连接！"), Gb("Veskar提醒您"), 0x30};
  EXPECT_EQ(std::vector<CapturedBox>{cannotConnect}, boxes.Take());
  g_keywordsLoaded.store(false);
}

// The loader says why in ADO's words, or in the code's where ADO gives none.
TEST(SystemAdo, TheLoaderSaysWhyTheDatabaseCannotBeConnectedTo) {
  const SKeywordLoad load = LoadKeywordList(AnsiToUtf8(KeywordDatabasePath().GetString()));
  EXPECT_EQ(static_cast<int>(EKeywordLoadFailure::kCannotConnect), static_cast<int>(load.failure));
  EXPECT_NE(std::string::npos, load.cause.find("0x")) << load.cause;
  std::printf("the system's ADO: %s\n", load.cause.c_str());
}

// The system's ADO objects answer through our declarations' slots: a wrong
// slot count would call some other method, or crash.
IUnknown* CreateSystem(const wchar_t* progId) {
  CLSID clsid;
  IUnknown* unknown = nullptr;
  if (FAILED(CLSIDFromProgID(progId, &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown)))) {
    return nullptr;
  }
  return unknown;
}

// The identity of the interface under ADO's earlier numbering, which is all
// some implementations (Wine's) offer; the vtable is the same.
IID Earlier(IID iid) {
  iid.Data1 &= 0x0FFF;
  return iid;
}

template <typename Interface>
Interface* Query(IUnknown* unknown, const IID& iid) {
  void* face = nullptr;
  if (SUCCEEDED(unknown->QueryInterface(iid, &face))) return static_cast<Interface*>(face);
  if (SUCCEEDED(unknown->QueryInterface(Earlier(iid), &face))) return static_cast<Interface*>(face);
  return nullptr;
}

TEST(SystemAdo, OurSlotsReachTheRealMethods) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  IUnknown* unknown = CreateSystem(L"ADODB.Connection");
  ASSERT_NE(nullptr, unknown) << "no ADODB.Connection here";
  _Connection* connection = Query<_Connection>(unknown, IID__Connection);
  unknown->Release();
  ASSERT_NE(nullptr, connection);
  LONG state = 77;
  EXPECT_EQ(S_OK, connection->get_State(&state));
  EXPECT_EQ(adStateClosed, state);
  EXPECT_TRUE(FAILED(connection->raw_Close()));  // closed already
  CBstr text = CBstr::FromAnsi("Provider=No.Such.Provider; Data Source=C:\\none.mdb");
  CBstr empty = CBstr::FromAnsi("");
  EXPECT_TRUE(FAILED(connection->raw_Open(text.Get(), empty.Get(), empty.Get(), adConnectUnspecified)));
  EXPECT_EQ(S_OK, connection->get_State(&state));
  EXPECT_EQ(adStateClosed, state);

  unknown = CreateSystem(L"ADODB.Recordset");
  ASSERT_NE(nullptr, unknown) << "no ADODB.Recordset here";
  _Recordset* recordset = Query<_Recordset>(unknown, IID__Recordset);
  unknown->Release();
  ASSERT_NE(nullptr, recordset);
  state = 77;
  EXPECT_EQ(S_OK, recordset->get_State(&state));
  EXPECT_EQ(adStateClosed, state);
  // Closed and empty: at the end, or no position at all.
  VARIANT_BOOL atEnd = 5;
  HRESULT hr = recordset->get_EOF(&atEnd);
  if (SUCCEEDED(hr)) {
    EXPECT_EQ(VARIANT_TRUE, atEnd);
  }
  EXPECT_TRUE(FAILED(recordset->raw_Close()));
  recordset->Release();
  connection->Release();
  CoUninitialize();
}

}  // namespace
