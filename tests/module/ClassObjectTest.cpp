// The class object and the filter objects it creates, through the exports of
// the real library: lock counting, identity, refusals and aggregation.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Corvane_h.h"
#include "LoadedLibrary.h"
#include "Platform.h"

namespace {

// Serves as an unknown class id in one test and an unknown interface id in another, which works
// because CLSID and IID are both GUIDs.
const IID kUnrelated = {0x12345678, 0x1234, 0x1234, {0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};

// Gives each test a newly mapped library, so the cached class object and the lock count never
// carry over from one test to the next. A test must release every interface pointer before it
// ends, because TearDown unmaps the code those pointers call into.
class ClassObject : public ::testing::Test {
 protected:
  void SetUp() override {
    // Checked before anything is allocated. If it fails, the test body is skipped but TearDown
    // still runs, and deleting the null m_library does nothing.
    ASSERT_FALSE(LoadedLibrary::IsMapped()) << "a previous test left the library loaded";
    m_library = new LoadedLibrary;
    ASSERT_TRUE(m_library->Loaded()) << LoadedLibrary::Path();
    ASSERT_EQ(S_OK, CanUnloadNow()) << "a freshly loaded library can be unloaded";
  }
  void TearDown() override {
    delete m_library;
    m_library = nullptr;
    EXPECT_FALSE(LoadedLibrary::IsMapped()) << "the library must really unload between tests";
  }

  HRESULT CanUnloadNow() { return m_library->DllCanUnloadNow(); }
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    return m_library->DllGetClassObject(clsid, iid, out);
  }
  // The caller owns one reference on the result and must release it. A failure here is recorded
  // without stopping the test, as ASSERT macros cannot be used in a function that returns a value,
  // so callers check for null before relying on the pointer.
  IClassFactory* Factory() {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(S_OK, GetClassObject(CLSID_CorvanePP, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    return factory;
  }

  LoadedLibrary* m_library = nullptr;
};

TEST_F(ClassObject, HeldByClientLocksLibraryAndIsTheSameEveryTime) {
  IClassFactory* first = Factory();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(S_FALSE, CanUnloadNow());
  IUnknown* second = nullptr;
  ASSERT_EQ(S_OK, GetClassObject(CLSID_CorvanePP, IID_IUnknown, reinterpret_cast<void**>(&second)));
  EXPECT_EQ(static_cast<IUnknown*>(first), second);

  // However many references the clients hold, they lock once.
  second->Release();
  // Two references were handed out and one is back, so the one behind first still has to hold the
  // lock.
  EXPECT_EQ(S_FALSE, CanUnloadNow());
  first->Release();
  EXPECT_EQ(S_OK, CanUnloadNow());

  IClassFactory* again = Factory();
  // Only the address in first is compared. Its reference was given up above, so it must not be
  // called through.
  EXPECT_EQ(first, again) << "the class object is cached, not created again";
  again->Release();
  EXPECT_EQ(S_OK, CanUnloadNow());
}

TEST_F(ClassObject, RefusedRequestsLeaveNothingBehind) {
  struct Case {
    const char* what;
    const CLSID* clsid;
    const IID* iid;
    HRESULT expected;
  } cases[] = {
      {"IDispatch of the class object", &CLSID_CorvanePP, &IID_IDispatch, E_NOINTERFACE},
      {"the filter's own interface", &CLSID_CorvanePP, &IID_IInternetProtocol, E_NOINTERFACE},
      {"a class the library does not have", &LIBID_CorvaneLib, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
      {"a class the library does not have, as IUnknown", &kUnrelated, &IID_IUnknown,
       CLASS_E_CLASSNOTAVAILABLE},
  };
  for (const Case& c : cases) {
    // Starting from a non-null value proves that the call itself cleared the pointer. With a null
    // start, an untouched out parameter would pass too.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(c.expected, GetClassObject(*c.clsid, *c.iid, &out)) << c.what;
    EXPECT_EQ(nullptr, out) << c.what;
    EXPECT_EQ(S_OK, CanUnloadNow()) << c.what;
  }
  EXPECT_EQ(E_POINTER, GetClassObject(CLSID_CorvanePP, IID_IClassFactory, nullptr));

  // The class object created for the refused request serves later ones.
  IClassFactory* factory = Factory();
  ASSERT_NE(nullptr, factory);
  factory->Release();
}

// The lock count goes 2, 1, 0 here. Each CanUnloadNow check comes after the factory reference is
// released, so the S_FALSE results can come only from LockServer locks and not from a held class
// object.
TEST_F(ClassObject, LockServerCountsEachLock) {
  IClassFactory* factory = Factory();
  ASSERT_NE(nullptr, factory);
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  factory->Release();
  EXPECT_EQ(S_FALSE, CanUnloadNow());
  IClassFactory* again = Factory();
  EXPECT_EQ(S_OK, again->LockServer(FALSE));
  again->Release();
  EXPECT_EQ(S_FALSE, CanUnloadNow()) << "two locks need two unlocks";
  again = Factory();
  EXPECT_EQ(S_OK, again->LockServer(FALSE));
  again->Release();
  EXPECT_EQ(S_OK, CanUnloadNow());
}

TEST_F(ClassObject, PlainObjectHasOneIdentityAndLocksUntilReleased) {
  IClassFactory* factory = Factory();
  ASSERT_NE(nullptr, factory);
  IInternetProtocol* protocol = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&protocol)));
  // Released before the check below, so that the filter object alone can account for S_FALSE.
  factory->Release();
  EXPECT_EQ(S_FALSE, CanUnloadNow()) << "a filter object locks the library";
  EXPECT_EQ(2U, protocol->AddRef()) << "created with a count of 1";
  EXPECT_EQ(1U, protocol->Release());

  IInternetProtocolSink* sink = nullptr;
  ASSERT_EQ(S_OK, protocol->QueryInterface(IID_IInternetProtocolSink, reinterpret_cast<void**>(&sink)));
  IInternetProtocolRoot* root = nullptr;
  ASSERT_EQ(S_OK, sink->QueryInterface(IID_IInternetProtocolRoot, reinterpret_cast<void**>(&root)));
  EXPECT_EQ(static_cast<IInternetProtocolRoot*>(protocol), root);
  IUnknown* fromSink = nullptr;
  IUnknown* fromProtocol = nullptr;
  ASSERT_EQ(S_OK, sink->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromSink)));
  ASSERT_EQ(S_OK, protocol->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromProtocol)));
  // COM identity rule: asking any interface of one object for IUnknown must give the same pointer,
  // whichever interface is asked.
  EXPECT_EQ(fromProtocol, fromSink);
  EXPECT_EQ(static_cast<IUnknown*>(protocol), fromProtocol) << "the protocol face is the identity";

  void* refused = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, sink->QueryInterface(IID_IDispatch, &refused));
  EXPECT_EQ(nullptr, refused);
  EXPECT_EQ(E_POINTER, sink->QueryInterface(IID_IUnknown, nullptr));

  fromSink->Release();
  fromProtocol->Release();
  root->Release();
  sink->Release();
  EXPECT_EQ(S_FALSE, CanUnloadNow());
  // The four queries raised the count from 1 to 5 and the four releases above brought it back to
  // 1, so this one reaches 0 and drops the library lock.
  EXPECT_EQ(0U, protocol->Release());
  EXPECT_EQ(S_OK, CanUnloadNow());
}

TEST_F(ClassObject, RefusedInterfaceLeavesNeitherObjectNorLock) {
  IClassFactory* factory = Factory();
  ASSERT_NE(nullptr, factory);
  // The class object's own IClassFactory is in the list as well: the filter it creates must not
  // answer for it.
  const IID* refused[] = {&IID_IDispatch, &IID_ICorvanePP, &IID_IClassFactory, &kUnrelated};
  for (const IID* iid : refused) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, *iid, &out));
    EXPECT_EQ(nullptr, out);
  }
  EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_IUnknown, nullptr));
  factory->Release();
  // With the factory released, a filter object left over from any refused creation would show up
  // here as S_FALSE.
  EXPECT_EQ(S_OK, CanUnloadNow());
}

// An outer object that aggregates the filter: it answers only IUnknown itself
// and counts what reaches it.
class FakeOuterUnknown : public IUnknown {
 public:
  // The query is counted before any check, so refused and null requests count too. The filter's
  // interfaces are refused here, which forces the aggregate to fall back on its own table.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    ++queries;
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<IUnknown*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++count); }
  // Reaching zero deletes nothing, because the test keeps this object on the stack.
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--count); }
  virtual ~FakeOuterUnknown() = default;

  // The initial 1 stands for the test's own reference, so a value of 1 means that nobody else
  // holds the outer object.
  int count = 1;
  int queries = 0;
};

TEST_F(ClassObject, AggregatedObjectDelegatesToTheOuterUnknown) {
  IClassFactory* factory = Factory();
  ASSERT_NE(nullptr, factory);
  FakeOuterUnknown outer;

  void* out = reinterpret_cast<void*>(1);
  // With an outer object, only IUnknown may be requested at creation, since the outer object needs
  // the non-delegating IUnknown to control the filter's lifetime.
  EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(&outer, IID_IInternetProtocol, &out));
  EXPECT_EQ(nullptr, out);
  factory->Release();
  EXPECT_EQ(S_OK, CanUnloadNow()) << "a refused aggregation creates nothing";

  factory = Factory();
  IUnknown* inner = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)));
  factory->Release();
  EXPECT_EQ(1, outer.count) << "the aggregate does not hold a reference on its outer object";
  EXPECT_EQ(S_FALSE, CanUnloadNow());
  EXPECT_EQ(2U, inner->AddRef()) << "the non-delegating IUnknown has its own count, 1 after creation";
  EXPECT_EQ(1U, inner->Release());
  IUnknown* self = nullptr;
  ASSERT_EQ(S_OK, inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self)));
  // The non-delegating IUnknown answers with itself and not with the outer object, and the
  // reference lands on its own count.
  EXPECT_EQ(inner, self);
  self->Release();

  IInternetProtocol* protocol = nullptr;
  ASSERT_EQ(S_OK, inner->QueryInterface(IID_IInternetProtocol, reinterpret_cast<void**>(&protocol)));
  EXPECT_EQ(2, outer.count) << "the face is AddRef'ed through the outer unknown";
  // The 3 is outer.count, raised from 2, which shows that the face returns the outer object's
  // count and not the filter's.
  EXPECT_EQ(3U, protocol->AddRef());
  EXPECT_EQ(2U, protocol->Release());
  EXPECT_EQ(2, outer.count);

  // The faces ask the outer object first: its identity is the aggregate's.
  IUnknown* identity = nullptr;
  const int queriesBefore = outer.queries;
  ASSERT_EQ(S_OK, protocol->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);
  EXPECT_EQ(queriesBefore + 1, outer.queries);
  // The identity pointer is the outer object itself, so this takes outer.count from 3 back to 2,
  // the start for the sink check below.
  identity->Release();

  // What the outer object refuses, the filter's own table answers.
  IInternetProtocolSink* sink = nullptr;
  ASSERT_EQ(S_OK, protocol->QueryInterface(IID_IInternetProtocolSink, reinterpret_cast<void**>(&sink)));
  EXPECT_EQ(queriesBefore + 2, outer.queries);
  EXPECT_EQ(3, outer.count);
  void* refused = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, sink->QueryInterface(IID_IDispatch, &refused));
  EXPECT_EQ(nullptr, refused);
  sink->Release();
  protocol->Release();
  EXPECT_EQ(1, outer.count);

  // The faces are released first because their references sit on the outer object and do not keep
  // the filter alive. The inner count is back at 1 by now, so this release destroys the filter and
  // frees its lock.
  EXPECT_EQ(0U, inner->Release());
  EXPECT_EQ(S_OK, CanUnloadNow());
}

// Only the first request after loading can race to create the class object, so each round loads
// the library anew and unloads it when the local goes out of scope.
TEST(ClassObjectThreads, TwoFirstRequestsAtOnceGetOneClassObject) {
  for (int round = 0; round < 20; ++round) {
    ASSERT_FALSE(LoadedLibrary::IsMapped());
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    std::atomic<int> ready{0};
    IClassFactory* got[2] = {nullptr, nullptr};
    HRESULT results[2] = {E_FAIL, E_FAIL};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      // The index is captured by value because the loop changes it while the thread runs. Each
      // thread writes only its own slot of results and got, so no lock is needed.
      threads.emplace_back([&, t] {
        ++ready;
        // Both threads spin until the other has started, so the two calls fall as close together
        // as possible.
        while (ready.load() < 2) {
        }
        results[t] = library.DllGetClassObject(CLSID_CorvanePP, IID_IClassFactory, reinterpret_cast<void**>(&got[t]));
      });
    }
    // Joined before any ASSERT, since an early return would destroy running threads and end the
    // process.
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(S_OK, results[0]);
    ASSERT_EQ(S_OK, results[1]);
    EXPECT_EQ(got[0], got[1]) << "round " << round;
    got[0]->Release();
    // Both pointers refer to one object with two references, so after one release the other must
    // still hold the library.
    EXPECT_EQ(S_FALSE, library.DllCanUnloadNow());
    got[1]->Release();
    EXPECT_EQ(S_OK, library.DllCanUnloadNow());
  }
}

}  // namespace
