// Sixteen first requests for the class object at once, on a fresh load of the
// library: one class object, every request served, every lock returned.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Corvane_h.h"
#include "StartLine.h"
#include "module/LoadedLibrary.h"

namespace {

constexpr int kThreads = 16;

TEST(ClassObjectThreads, SixteenFirstRequestsAtOnceGetOneClassObject) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_FALSE(LoadedLibrary::IsMapped());
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    CStartLine line(kThreads);
    IClassFactory* got[kThreads] = {};
    HRESULT results[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        line.Arrive();
        results[t] = library.DllGetClassObject(CLSID_CorvanePP, IID_IClassFactory,
                                               reinterpret_cast<void**>(&got[t]));
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
      ASSERT_EQ(S_OK, results[t]);
      EXPECT_EQ(got[0], got[t]);
    }
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(S_FALSE, library.DllCanUnloadNow());
      got[t]->Release();
    }
    EXPECT_EQ(S_OK, library.DllCanUnloadNow());
  }
}

}  // namespace
