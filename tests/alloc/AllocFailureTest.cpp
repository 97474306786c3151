// Every allocation of the filter fails once, in turn, over each road of a page
// of the pump's corpus: the page ends in E_OUTOFMEMORY or completes, every
// check of the pump holds up to that point, and nothing is left allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "FailingAllocator.h"
#include "PumpHarness.h"

namespace {

namespace fs = std::filesystem;

// Gives no files when the variable is unset, which the test turns into a failure instead of an
// empty pass. Directory order is unspecified, so the sort keeps runs and their output in the same
// order.
std::vector<fs::path> Corpus(const char* target) {
  const char* root = std::getenv("CORVANE_SOURCE_DIR");
  std::vector<fs::path> files;
  if (root == nullptr) return files;
  for (const auto& entry : fs::directory_iterator(fs::path(root) / "fuzz" / "corpus" / target)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Arm goes in as a callback, so the harness, not this test, chooses which stretch of a run is
// counted.
PumpOptions FaultOptions() {
  PumpOptions options;
  options.around = failing_allocator::Arm;
  options.outOfMemoryEnds = true;
  return options;
}

PumpResult RunFailing(const std::string& input, size_t failAt) {
  failing_allocator::Reset(failAt);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(input.data());
  return RunPump(data, input.size(), FaultOptions());
}

TEST(AllocFailure, EveryAllocationOfThePumpFailsCleanly) {
  const std::vector<fs::path> corpus = Corpus("pump");
  ASSERT_FALSE(corpus.empty()) << "no pump corpus (CORVANE_SOURCE_DIR)";
  size_t injected = 0;
  for (const fs::path& file : corpus) {
    SCOPED_TRACE(file.filename().string());
    const std::string input = Slurp(file);
    RunFailing(input, 0);  // once-only allocations of the process settle here
    // The baseline comes after the warm-up run, or blocks that a first use keeps for good would
    // look like a leak.
    const long live = failing_allocator::Live();
    PumpResult clean = RunFailing(input, 0);
    ASSERT_EQ(clean.failure, "");
    ASSERT_FALSE(clean.endedOutOfMemory);
    // Read before the next Reset clears it. A clean run of 3 allocations leads to three faulty
    // runs, with n = 1, 2 and 3.
    const size_t total = failing_allocator::Count();
    EXPECT_EQ(failing_allocator::Live(), live) << "a clean run leaked";

    for (size_t n = 1; n <= total; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
      const long before = failing_allocator::Live();
      PumpResult result;
      try {
        result = RunFailing(input, n);
      } catch (const std::bad_alloc&) {
        // The exception may have left the allocator armed, and reporting the failure allocates.
        failing_allocator::Arm(false);
        ADD_FAILURE() << "bad_alloc escaped the filter";
        continue;
      }
      // A run that ends before its n-th allocation injected nothing, so its result would prove
      // nothing.
      ASSERT_TRUE(failing_allocator::Failed());
      ++injected;
      EXPECT_EQ(result.failure, "");
      EXPECT_TRUE(result.endedOutOfMemory) << "a failed allocation went unreported";
      // A failure text can hold a block of its own, so the balance is checked only without one.
      if (result.failure.empty()) {
        EXPECT_EQ(failing_allocator::Live(), before) << "blocks leaked";
      }
    }
  }
  EXPECT_GT(injected, corpus.size());
  std::printf("%zu allocation failures injected over %zu pages\n", injected, corpus.size());
}

}  // namespace
