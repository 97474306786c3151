// The driver's source protocol on a file that changes while it is read: the
// file is cut between two of the filter's reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FileSourceProtocol.h"
#include "MdbFixtures.h"

namespace {

struct SourceRun {
  HRESULT last = S_OK;
  std::string delivered;
};

// Reads as the filter does, 2048 bytes at a time, letting each chunk come;
// between the first chunk and the second, cut runs.
template <typename Cut>
SourceRun ReadAll(CFileSourceProtocol& source, Cut cut) {
  SourceRun run;
  char buffer[2048];
  for (int reads = 0; reads < 100000; ++reads) {
    ULONG count = 0;
    run.last = source.Read(buffer, sizeof buffer, &count);
    run.delivered.append(buffer, count);
    if (run.last == S_FALSE || (FAILED(run.last) && run.last != E_PENDING)) break;
    if (source.ChunksDelivered() == 1 && reads == 0) cut();
    source.ReleaseChunk();
  }
  return run;
}

TEST(FileSource, ACutFileFailsOnlyWhenBytesAlreadyPassedOnAreGone) {
  struct Case {
    const char* what;
    size_t cutTo;  // of a 4 MiB page; the source has read ahead less than 3 MiB at the cut
    bool fails;
  };
  const Case cases[] = {
      {"cut into what was read", 1000, true},
      {"cut to nothing", 0, true},
      {"cut beyond what was read: the page is the file as it is now", 3 << 20, false},
  };
  TempDirectory dir;
  const std::string path = dir.File("page.html");
  std::string page(4 << 20, 'a');
  for (size_t i = 0; i < page.size(); i += 7) page[i] = static_cast<char>('b' + i % 13);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << page;
    CFileSourceProtocol source(2048, false);
    std::string error;
    ASSERT_TRUE(source.Open(path, error)) << error;
    const SourceRun run = ReadAll(source, [&] { std::filesystem::resize_file(path, c.cutTo); });
    if (c.fails) {
      EXPECT_EQ(E_FAIL, run.last);
      EXPECT_EQ("cannot read " + path + ": it was truncated while being read", source.Failure());
    } else {
      EXPECT_EQ(S_FALSE, run.last);
      EXPECT_FALSE(source.Failed()) << source.Failure();
      EXPECT_EQ(page.substr(0, c.cutTo), run.delivered);
    }
  }
}

// Files under /proc claim no size: their end is where reading stops.
TEST(FileSource, AFileThatClaimsNoSizeIsReadToItsEnd) {
  CFileSourceProtocol source(2048, false);
  std::string error;
  ASSERT_TRUE(source.Open("/proc/self/status", error)) << error;
  const SourceRun run = ReadAll(source, [] {});
  EXPECT_EQ(S_FALSE, run.last);
  EXPECT_NE(std::string::npos, run.delivered.find("Pid:"));
}

}  // namespace
