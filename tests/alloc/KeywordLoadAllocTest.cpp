// Every allocation of the first Start fails once, in turn, while it loads the
// keyword list from a database our writer made: Start gives E_OUTOFMEMORY with
// the list unloaded (never half read; the next Start loads it), or S_OK with
// the whole list or, after a warning, the list as it was; and nothing is left
// allocated.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "FailingAllocator.h"
#include "Keywords.h"
#include "MdbFixtures.h"
#include "MessageBoxHook.h"
#include "support/FakeProtocol.h"
#include "support/FilterObject.h"

namespace {

int g_boxes = 0;
int WINAPI CountingMessageBox(HWND, LPCSTR, LPCSTR, UINT) { return ++g_boxes, IDOK; }

// The reader's child is a fork: its own allocations are libmdb's side of the
// road, not the load's, so faults stay in this process.
void DisarmInChild() { failing_allocator::Arm(false); }

std::vector<std::string> Keywords() {
  std::vector<std::string> out;
  for (int i = 0; i < g_keywords.GetSize(); ++i) out.emplace_back(g_keywords[i].GetString(), g_keywords[i].GetLength());
  return out;
}

struct StartOutcome {
  HRESULT hr = E_FAIL;
  bool loaded = false;
  int boxes = 0;
  std::vector<std::string> keywords;
};

// One first Start, the n-th allocation of it failing (0: none).
StartOutcome FirstStart(size_t failAt) {
  g_keywordsLoaded.store(false);
  g_keywords.RemoveAll();
  g_keywords.Add("before");
  g_boxes = 0;
  StartOutcome outcome;
  {
    CCallLog log;
    CFakeSourceProtocol source(log);
    CFakeConsumerSink sink(log);
    IInternetProtocol* filter = CFilterObject::Create();
    PROTOCOLFILTERDATA data = {sizeof data, nullptr, &source, nullptr, 0};
    failing_allocator::Reset(failAt);
    failing_allocator::Arm(true);
    try {
      outcome.hr = filter->Start(WSTR("http://example.test/"), &sink, nullptr, PI_FILTER_MODE,
                                 reinterpret_cast<HANDLE_PTR>(&data));
    } catch (const std::bad_alloc&) {
      failing_allocator::Arm(false);
      ADD_FAILURE() << "bad_alloc escaped Start";
    }
    failing_allocator::Arm(false);
    filter->Terminate(0);
    filter->Release();
  }
  outcome.loaded = g_keywordsLoaded.load();
  outcome.boxes = g_boxes;
  outcome.keywords = Keywords();
  return outcome;
}

TEST(AllocFailure, EveryAllocationOfTheKeywordLoadFailsCleanly) {
  pthread_atfork(nullptr, nullptr, DisarmInChild);
  MessageBoxFunction previous = g_pfnMessageBox;
  g_pfnMessageBox = CountingMessageBox;
  TempDirectory directory;
  const std::string path = WriteMdbFixture(MdbFixture::KeyWords, directory.path());
  setenv("CORVANE_KEYWORDS_DB", path.c_str(), 1);

  FirstStart(0);  // once-only allocations of the process settle here
  const StartOutcome clean = FirstStart(0);
  ASSERT_EQ(S_OK, clean.hr);
  ASSERT_EQ(0, clean.boxes);
  ASSERT_EQ((std::vector<std::string>{"foo", "bar", "", ""}), clean.keywords);
  const size_t total = failing_allocator::Count();

  size_t outOfMemory = 0, warned = 0;
  for (size_t n = 1; n <= total; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
    // A failed check allocates too: count from here.
    const long live = failing_allocator::Live();
    {
      const StartOutcome got = FirstStart(n);
      ASSERT_TRUE(failing_allocator::Failed());
      const std::vector<std::string> before{"before"};
      if (got.hr == E_OUTOFMEMORY) {
        ++outOfMemory;
        EXPECT_EQ(0, got.boxes);
        // The load ran out (not marked: the list as it was, or whole if only
        // its compiling ran out), or only the page's queue did after a load.
        if (got.loaded) {
          EXPECT_EQ(clean.keywords, got.keywords);
        } else if (got.keywords != clean.keywords) {
          EXPECT_EQ(before, got.keywords);
        }
      } else {
        EXPECT_EQ(S_OK, got.hr);
        EXPECT_TRUE(got.loaded);
        EXPECT_LE(got.boxes, 1);
        warned += got.boxes;
        EXPECT_EQ(got.boxes == 1 ? before : clean.keywords, got.keywords) << "a part of the list, and no warning";
      }
    }
    // Back to the state of a clean load: nothing more may be held than then.
    FirstStart(0);
    const long leaked = failing_allocator::Live() - live;
    EXPECT_EQ(0, leaked) << "blocks leaked";
  }
  std::printf("%zu allocation failures injected over the load: %zu E_OUTOFMEMORY, %zu warnings\n", total,
              outOfMemory, warned);
  unsetenv("CORVANE_KEYWORDS_DB");
  g_pfnMessageBox = previous;
  g_keywordsLoaded.store(false);
  g_keywords.RemoveAll();
  RebuildKeywordMatcher();
}

}  // namespace
