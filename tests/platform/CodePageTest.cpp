#include <gtest/gtest.h>

#include <string>

#include "Platform.h"

#ifndef _WIN32
#include <iconv.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "native/WideToAnsiTable.h"
#endif

namespace {

TEST(CodePage, LeadBytesOfCodePage936) {
  EXPECT_FALSE(IsAnsiLeadByte(0x80));
  EXPECT_TRUE(IsAnsiLeadByte(0x81));
  EXPECT_TRUE(IsAnsiLeadByte(0xFE));
  EXPECT_FALSE(IsAnsiLeadByte(0xFF));
  EXPECT_FALSE(IsAnsiLeadByte('a'));
}

TEST(CodePage, WideToAnsiAndBack) {
  const WCHAR wide[] = {0x4E2D, 0x6587, 'a', 0};
  char narrow[16] = {};
  int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof narrow, nullptr, nullptr);
  ASSERT_EQ(6, n);
  EXPECT_STREQ("\xD6\xD0\xCE\xC4" "a", narrow);

  WCHAR back[8] = {};
  ASSERT_EQ(4, MultiByteToWideChar(CP_ACP, 0, narrow, -1, back, 8));
  EXPECT_EQ(0x4E2D, back[0]);
  EXPECT_EQ(0x6587, back[1]);
}

TEST(CodePage, TooSmallABufferFails) {
  const WCHAR wide[] = {0x4E2D, 0};
  char narrow[2];
  EXPECT_EQ(0, WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof narrow, nullptr, nullptr));
}

TEST(CodePage, Utf8RoundTrip) {
  std::string ansi;
  ASSERT_TRUE(Utf8ToAnsi("\xE4\xB8\xAD" "a", ansi));  // 中a
  EXPECT_EQ("\xD6\xD0" "a", ansi);
  EXPECT_EQ("\xE4\xB8\xAD" "a", AnsiToUtf8(ansi));
  EXPECT_FALSE(Utf8ToAnsi("\xC3(", ansi));
}

#ifndef _WIN32
// What iconv itself makes of one code unit, on a descriptor of the test's own:
// the bytes, or nothing when it has no character for it.
std::string IconvUnit(iconv_t cd, WCHAR unit) {
  char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  char out[8];
  char *ip = in, *op = out;
  size_t inLeft = 2, outLeft = sizeof out;
  const size_t r = iconv(cd, &ip, &inLeft, &op, &outLeft);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return r == static_cast<size_t>(-1) ? std::string() : std::string(out, sizeof out - outLeft);
}

TEST(CodePage, EveryCodeUnitConvertsAsIconvSays) {
  iconv_t cd = iconv_open("CP936", "UTF-16LE");
  ASSERT_NE(reinterpret_cast<iconv_t>(-1), cd);
  int mapped = 0, failures = 0;
  for (unsigned u = 0; u < 0x10000; ++u) {
    const WCHAR unit = static_cast<WCHAR>(u);
    const std::string expected = IconvUnit(cd, unit);
    char out[4] = {};
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, 0, &unit, 1, out, sizeof out, "#", &usedDefault);
    const std::string got(out, n > 0 ? n : 0);
    const bool ok = expected.empty() ? got == "#" && usedDefault : got == expected && !usedDefault;
    if (!ok && ++failures <= 5) ADD_FAILURE() << "code unit " << std::hex << u;
    mapped += !expected.empty();
  }
  iconv_close(cd);
  EXPECT_EQ(0, failures);
  EXPECT_GT(mapped, 20000);  // the table was not built from a converter that refused everything
}

// What iconv makes of each of the 65,536 code units on its own, asked once.
const std::vector<std::string>& IconvUnits() {
  static const std::vector<std::string> units = [] {
    std::vector<std::string> all(0x10000);
    iconv_t cd = iconv_open("CP936", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return all;
    for (unsigned u = 0; u < 0x10000; ++u) all[u] = IconvUnit(cd, static_cast<WCHAR>(u));
    iconv_close(cd);
    return all;
  }();
  return units;
}

// The table fills a block of units when one of them is first needed: each
// test has a table of its own, every block unfilled, and meets the blocks in
// an order of its own. Whatever the order, a text is its units as iconv says
// of each on its own, and '#' for those the code page lacks.
class WideToAnsiTableTest : public ::testing::Test {
 protected:
  // Not a reference from a converter that refused everything.
  void SetUp() override {
    const auto& all = IconvUnits();
    ASSERT_GT(std::count_if(all.begin(), all.end(), [](const std::string& s) { return !s.empty(); }), 20000);
  }

  static std::string Expected(const WCHAR* units, size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
      const std::string& bytes = IconvUnits()[units[i]];
      text += bytes.empty() ? "#" : bytes;
    }
    return text;
  }

  // Every unit once, in ascending order.
  static std::vector<WCHAR> AllUnits() {
    std::vector<WCHAR> units(0x10000);
    std::iota(units.begin(), units.end(), WCHAR(0));
    return units;
  }

  // The text through table, in a room of room bytes (0: counted only), or
  // the error.
  static std::string Convert(CWideToAnsiTable& table, const WCHAR* units, size_t n, size_t room) {
    std::string out(room, '\0');
    size_t bytes = 0;
    bool replaced = false;
    const DWORD error = table.Convert(units, n, &out[0], room, "#", bytes, replaced);
    if (error != ERROR_SUCCESS) return "error " + std::to_string(error);
    const std::string expected = Expected(units, n);
    const bool lacking =
        std::any_of(units, units + n, [](WCHAR unit) { return IconvUnits()[unit].empty(); });
    if (replaced != lacking) return "replaced is wrong";
    if (room == 0) return bytes == expected.size() ? expected : "counted " + std::to_string(bytes);
    out.resize(bytes);
    return out;
  }

  std::unique_ptr<CWideToAnsiTable> m_table = std::make_unique<CWideToAnsiTable>();
};

// One unit at a time in a random order: each block is filled from a unit
// anywhere in it, and the units asked of it later come from that fill.
TEST_F(WideToAnsiTableTest, UnitsInARandomOrder) {
  std::vector<WCHAR> units = AllUnits();
  std::shuffle(units.begin(), units.end(), std::mt19937(936));
  int failures = 0;
  for (WCHAR unit : units) {
    if (Convert(*m_table, &unit, 1, 4) != Expected(&unit, 1) && ++failures <= 5) {
      ADD_FAILURE() << "code unit " << std::hex << unit;
    }
  }
  EXPECT_EQ(0, failures);
}

// Runs of units across blocks, each run meeting blocks still unfilled part of
// the way through: in a room of two bytes a unit (the loop without a check per
// unit), in the room the run needs exactly and one byte less, and counted.
TEST_F(WideToAnsiTableTest, RunsAcrossBlocks) {
  enum class ERoom { kTwoBytesAUnit, kExact, kOneByteShort, kCounted };
  const struct {
    ERoom room;
    size_t run;
    const char* what;
  } cases[] = {
      {ERoom::kTwoBytesAUnit, 300, "two bytes a unit"},
      {ERoom::kTwoBytesAUnit, 4096, "two bytes a unit, runs of many blocks"},
      // The last run, [0, 61), ends in a one-byte character.
      {ERoom::kExact, 97, "the room the run needs"},
      {ERoom::kOneByteShort, 300, "one byte short"},
      {ERoom::kCounted, 300, "counted only"},
  };
  const std::vector<WCHAR> units = AllUnits();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto table = std::make_unique<CWideToAnsiTable>();
    int failures = 0;
    // Back to front, so that each run starts in a block not yet filled.
    for (size_t end = units.size(); end > 0 && failures < 5;) {
      const size_t begin = end > c.run ? end - c.run : 0;
      const size_t n = end - begin;
      const std::string expected = Expected(&units[begin], n);
      size_t room = 0;
      switch (c.room) {
        case ERoom::kTwoBytesAUnit: room = 2 * n; break;
        case ERoom::kExact: room = expected.size(); break;
        case ERoom::kOneByteShort: room = expected.size() - 1; break;
        case ERoom::kCounted: room = 0; break;
      }
      const std::string want = c.room == ERoom::kOneByteShort
                                   ? "error " + std::to_string(ERROR_INSUFFICIENT_BUFFER)
                                   : expected;
      if (Convert(*table, &units[begin], n, room) != want && ++failures) {
        ADD_FAILURE() << "units " << std::hex << begin << "-" << end - 1;
      }
      end = begin;
    }
  }
}

// Threads converting at once, each meeting the blocks in an order of its own,
// fill each block once between them and see every entry whole.
TEST_F(WideToAnsiTableTest, ThreadsFillingTogether) {
  const std::vector<WCHAR> all = AllUnits();
  const std::string expected = Expected(all.data(), all.size());
  constexpr int kThreads = 4;
  constexpr size_t kRun = 512;
  std::vector<std::string> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<size_t> runs(all.size() / kRun);
      std::iota(runs.begin(), runs.end(), size_t(0));
      std::shuffle(runs.begin(), runs.end(), std::mt19937(t));
      std::vector<std::string> texts(runs.size());
      for (size_t r : runs) texts[r] = Convert(*m_table, all.data() + r * kRun, kRun, 2 * kRun);
      for (const std::string& text : texts) seen[t] += text;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(seen[t] == expected) << "thread " << t;
}

// A text converts as its units one by one; what the code page lacks (a lone
// surrogate, a pair, a character outside GBK) becomes the default character.
TEST(CodePage, WideTextIsItsUnitsInTurn) {
  const WCHAR wide[] = {'<', 0x4E2D, 0x20AC, 0xD83D, 0xDE00, 0xDC00, 0x0E01, 'b', 0};
  char narrow[32] = {};
  BOOL usedDefault = FALSE;
  EXPECT_EQ(0, WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, 5, nullptr, nullptr));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  ASSERT_EQ(10, WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr));
  ASSERT_EQ(10, WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof narrow, nullptr, &usedDefault));
  EXPECT_EQ(std::string("<\xD6\xD0\x80????b", 10), std::string(narrow, 10));  // with the NUL
  EXPECT_TRUE(usedDefault);
}
#endif

}  // namespace

