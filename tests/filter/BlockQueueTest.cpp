#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BlockQueue.h"

namespace {

struct FetchResult {
  HRESULT hr;
  std::string bytes;
};

FetchResult FetchUpTo(CBlockQueue& queue, ULONG size) {
  std::string buffer(size, '\0');
  ULONG count = 12345;
  HRESULT hr = queue.Fetch(size ? &buffer[0] : nullptr, size, &count);
  buffer.resize(count);
  return {hr, buffer};
}

std::string Text(size_t n, char ch) { return std::string(n, ch); }

TEST(BlockQueue, PacksWritesIntoBlocksWithoutSplittingThem) {
  CBlockQueue queue(2048);
  queue.Write(Text(1, 'a').c_str());
  queue.Write(Text(2048, 'b').c_str());
  queue.Write(Text(2048, 'c').c_str());
  queue.Write(Text(904, 'd').c_str());
  queue.Write(Text(1, 'e').c_str());

  // The closed blocks 1, 2048 and 2048 are readable; 904 + 1 still wait.
  FetchResult closed = FetchUpTo(queue, 10000);
  EXPECT_EQ(S_OK, closed.hr);
  EXPECT_EQ(Text(1, 'a') + Text(2048, 'b') + Text(2048, 'c'), closed.bytes);
  EXPECT_EQ(E_PENDING, FetchUpTo(queue, 10000).hr);

  queue.Finish();
  FetchResult last = FetchUpTo(queue, 10000);
  EXPECT_EQ(S_FALSE, last.hr);
  EXPECT_EQ(Text(904, 'd') + Text(1, 'e'), last.bytes);
}

TEST(BlockQueue, WritesThatFitAreNotReadableBeforeFinish) {
  CBlockQueue queue(2048);
  queue.Write("abc");
  queue.Write("def");
  FetchResult pending = FetchUpTo(queue, 100);
  EXPECT_EQ(E_PENDING, pending.hr);
  EXPECT_EQ("", pending.bytes);
  queue.Finish();
  FetchResult all = FetchUpTo(queue, 100);
  EXPECT_EQ(S_FALSE, all.hr);
  EXPECT_EQ("abcdef", all.bytes);
}

TEST(BlockQueue, OversizeTextGetsABlockOfItsOwnAndArrivesWhole) {
  CBlockQueue queue(16);
  const std::string big = Text(40, 'x');
  queue.Write("ab");
  queue.Write(big.c_str());
  queue.Write("cd");  // cannot join the full oversize block
  EXPECT_EQ("ab" + big, FetchUpTo(queue, 100).bytes);
  queue.Finish();
  EXPECT_EQ("cd", FetchUpTo(queue, 100).bytes);
}

TEST(BlockQueue, FetchAcrossBlocksInSmallAndLargeSteps) {
  CBlockQueue queue(4);
  for (const char* t : {"0123", "4567", "89"}) queue.Write(t);
  queue.Finish();
  std::string got;
  FetchResult r;
  do {
    r = FetchUpTo(queue, 3);
    got += r.bytes;
  } while (r.hr == S_OK);
  EXPECT_EQ(S_FALSE, r.hr);
  EXPECT_EQ("0123456789", got);
}

TEST(BlockQueue, FetchAnswers) {
  struct Case {
    const char* what;
    bool written;  // "abc" written before the fetch
    bool finish;
    ULONG size;
    HRESULT hr;
    const char* bytes;
  };
  const Case cases[] = {
      {"size 0, nothing at hand, open", false, false, 0, E_PENDING, ""},
      {"size 0, closed block at hand", true, true, 0, S_OK, ""},
      {"size 0, finished and drained", false, true, 0, S_FALSE, ""},
      {"larger than what is left, finished", true, true, 10, S_FALSE, "abc"},
      {"exactly what is left, finished", true, true, 3, S_OK, "abc"},
      {"nothing written, open", false, false, 10, E_PENDING, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CBlockQueue queue(2048);
    if (c.written) queue.Write("abc");
    if (c.finish) queue.Finish();
    FetchResult r = FetchUpTo(queue, c.size);
    EXPECT_EQ(c.hr, r.hr);
    EXPECT_EQ(c.bytes, r.bytes);
  }
}

TEST(BlockQueue, ExactFillIsFollowedByEndWithNoBytes) {
  CBlockQueue queue(2048);
  queue.Write("abc");
  queue.Finish();
  EXPECT_EQ(S_OK, FetchUpTo(queue, 3).hr);
  FetchResult end = FetchUpTo(queue, 3);
  EXPECT_EQ(S_FALSE, end.hr);
  EXPECT_EQ("", end.bytes);
  EXPECT_EQ(S_FALSE, FetchUpTo(queue, 3).hr);  // and stays ended
}

TEST(BlockQueue, NoEndWhileAClosedBlockWaits) {
  CBlockQueue queue(4);
  queue.Write("abcd");
  queue.Write("ef");  // closes "abcd"
  queue.Finish();
  FetchResult first = FetchUpTo(queue, 4);
  EXPECT_EQ(S_OK, first.hr);
  EXPECT_EQ("abcd", first.bytes);
  FetchResult second = FetchUpTo(queue, 4);
  EXPECT_EQ(S_FALSE, second.hr);
  EXPECT_EQ("ef", second.bytes);
}

TEST(BlockQueue, EmptyAndNullTexts) {
  CBlockQueue queue(2048);
  queue.Write(nullptr);
  queue.Write("");  // allocates an empty write block
  queue.Finish();   // closes it still empty: its record is skipped
  EXPECT_TRUE(queue.IsFinished());
  FetchResult r = FetchUpTo(queue, 10);
  EXPECT_EQ(S_FALSE, r.hr);
  EXPECT_EQ("", r.bytes);
}

TEST(BlockQueue, WriteAfterFinishReopensUntilTheNextFinish) {
  CBlockQueue queue(2048);
  queue.Write("page");
  queue.Finish();
  EXPECT_TRUE(queue.IsFinished());
  queue.Write(" ");
  EXPECT_FALSE(queue.IsFinished());
  FetchResult r = FetchUpTo(queue, 10);
  EXPECT_EQ(S_OK, r.hr);  // " " still waits in the write block
  EXPECT_EQ("page", r.bytes);
  queue.Finish();
  r = FetchUpTo(queue, 10);
  EXPECT_EQ(S_FALSE, r.hr);
  EXPECT_EQ(" ", r.bytes);
}

TEST(BlockQueue, ReusedBlocksStartEmptyAndCloseAtTheBlockSize) {
  // Read blocks go back to the writer, an oversize one too: a later write
  // must see none of its old bytes, and packing still stops at the block size.
  CBlockQueue queue(4);
  queue.Write("abcdefgh");
  queue.Write("ij");
  EXPECT_EQ("abcdefgh", FetchUpTo(queue, 8).bytes);
  queue.Write("klm");
  EXPECT_EQ("ij", FetchUpTo(queue, 20).bytes);  // the oversize block is spent
  for (const char* t : {"no", "pqr", "st"}) queue.Write(t);
  FetchResult r = FetchUpTo(queue, 20);
  EXPECT_EQ(S_OK, r.hr);
  EXPECT_EQ("klmnopqr", r.bytes);  // "st" waits in the open block
  queue.Finish();
  EXPECT_EQ("st", FetchUpTo(queue, 20).bytes);
}

TEST(BlockQueue, PassedBytesArriveAndCloseAsWrittenOnesWould) {
  // Each step is a text (or a fetch of 3 bytes, or the finish) done on two
  // queues: written into one, passed to the other from behind a prefix that
  // must never show. Both must answer alike at every fetch; a pass must be
  // refused exactly where the text would join the open block.
  struct Step {
    const char* text;  // nullptr: fetch; "": finish
    bool passes;
  };
  const Step steps[] = {
      {"abcd", true},   // nothing open: opens a block
      {"ef", true},     // cannot join: opens the next one, "abcd" closes
      {"g", false},     // joins "ef"
      {nullptr, false},
      {"hij", true},
      {nullptr, false},
      {"klm", true},    // into a spent buffer that came back
      {"n", false},
      {nullptr, false},
      {"", false},
      {nullptr, false},
      {nullptr, false},
  };
  CBlockQueue written(4), passed(4);
  std::vector<char> bytes;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text == nullptr ? "fetch" : *step.text ? step.text : "finish");
    if (step.text == nullptr) {
      const FetchResult a = FetchUpTo(written, 3), b = FetchUpTo(passed, 3);
      EXPECT_EQ(a.hr, b.hr);
      EXPECT_EQ(a.bytes, b.bytes);
    } else if (*step.text == '\0') {
      written.Finish();
      passed.Finish();
    } else {
      const std::string text = step.text;
      written.Write(text.c_str());
      bytes.assign(2, '#');  // the prefix
      bytes.insert(bytes.end(), text.begin(), text.end());
      const bool took = passed.Pass(bytes, 2, bytes.size());
      EXPECT_EQ(step.passes, took);
      if (!took) {
        EXPECT_EQ("##" + text, std::string(bytes.begin(), bytes.end()));  // left as it was
        passed.Write(text.c_str());
      }
    }
  }
}

TEST(BlockQueue, DestructionFreesBlocksOnEverySide) {
  // Leaks show under the sanitizer build: write, closed, and read blocks held.
  CBlockQueue queue(4);
  queue.Write("abcd");
  queue.Write("efgh");
  queue.Write("ij");
  FetchUpTo(queue, 2);
}

}  // namespace
