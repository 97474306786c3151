/*
 * Feeds text chunks to the keyword scan and compares the output queue with exact bytes. The table
 * covers narrow text: a row sets the keyword list, passes its chunks in order to a new harness and
 * names the output, either plain text or text that gives way to a block page. The separate tests
 * cover what a row cannot express: the finished state, a null pointer, UTF-16 input and the
 * framing spaces. The block page is spelled out here instead of coming from the page builder, so a
 * change to the real page fails these tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScanHarness.h"
#include "support/Utf16.h"

namespace {

// The block page as its bytes must stand, GB2312 and CR LF, with the slot.
std::string ExpectedBlockPage(const std::string& keyword) {
  return "<html>\r\n"
         "\r\n"
         "<head>\r\n"
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />\r\n"
         "<title>Veskar\xCC\xE1\xCA\xBE\xC4\xFA\xA3\xBA\xC4\xFA\xB7\xC3\xCE\xCA\xB5\xC4\xD5"
         "\xBE\xB5\xE3\xD6\xD0\xB0\xFC\xBA\xAC\xB2\xBB\xB1\xBB\xD4\xCA\xD0\xED\xB5\xC4\xC4"
         "\xDA\xC8\xDD</title>\r\n"
         "</head>\r\n"
         "\r\n"
         "<body>\r\n"
         "\r\n"
         "<span style=\"font-size='10.5pt'\">\xC4\xFA\xB7\xC3\xCE\xCA\xB5\xC4\xD5\xBE\xB5\xE3"
         "\xD6\xD0\xB0\xFC\xBA\xAC\xB2\xBB\xB1\xBB\xD4\xCA\xD0\xED\xB5\xC4\xC4\xDA\xC8\xDD"
         "\xA3\xBA</span><br/>\r\n"
         "<hr color=\"#FF0000\" size=\"1\" noshade />\r\n"
         "<span style=\"font-size='10.5pt'\">" +
         keyword +
         "</span>\r\n"
         "</body>\r\n"
         "\r\n"
         "</html>\r\n";
}

// GBK: 中 D6 D0, 文 CE C4, 一 D2 BB.
const char kZhongWen[] = "\xD6\xD0\xCE\xC4";

struct ScanCase {
  const char* what;
  std::vector<std::string> keywords;
  std::vector<std::string> chunks;  // narrow chunks, in order
  std::string expected;             // what the queue holds afterwards
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.what; }

class NarrowScan : public ::testing::TestWithParam<ScanCase> {};

// The scope is declared before the filter and so outlives it. ASSERT_EQ stops at the first refused
// chunk, since output after that would mean nothing.
TEST_P(NarrowScan, WritesTextOrBlockPage) {
  const ScanCase& c = GetParam();
  CKeywordsScope scope(c.keywords);
  CScanHarness filter;
  for (const std::string& chunk : c.chunks) ASSERT_EQ(S_OK, filter.Chunk(chunk));
  EXPECT_EQ(c.expected, filter.Output());
}

// Chunks before the hit are already queued when it is found, so they stay. With "zz" and "bc" over
// "xb", "czz", the second chunk completes both keywords; "zz" has index 0 and names the page
// although "bc" ends earlier. Rows with a zero byte give std::string an explicit length, because a
// plain literal would be cut at the zero.
const ScanCase kNarrowCases[] = {
    {"no keywords: every chunk passes", {}, {"<p>a</p>", "b"}, "<p>a</p>b"},
    {"clean chunk passes", {"bad"}, {"all good"}, "all good"},
    {"list order beats text order", {"zzz", "aaa"}, {"aaa then zzz"}, ExpectedBlockPage("zzz")},
    {"clean chunks before the hit stay; the hit chunk does not",
     {"bad"},
     {"one ", "two bad three"},
     "one " + ExpectedBlockPage("bad")},
    {"a keyword split across chunks is found in the chunk that completes it",
     {"bc"},
     {"ab", "cd"},
     "ab" + ExpectedBlockPage("bc")},
    {"a keyword over three chunks",
     {"abcdef"},
     {"ab", "cd", "ef"},
     "abcd" + ExpectedBlockPage("abcdef")},
    {"the lowest index found in the completing chunk's search names the block page",
     {"zz", "bc"},
     {"xb", "czz"},
     "xb" + ExpectedBlockPage("zz")},
    {"a chunk that begins with a trail byte walks on from the character before",
     {"\xD0\xCE"},
     {"\xD6", "\xD0\xCE\xC4"},
     kZhongWen},
    {"a character split between chunks is one character",
     {"\xCE\xC4"},
     {"\xD6\xD0\xCE", "\xC4"},
     "\xD6\xD0\xCE" + ExpectedBlockPage("\xCE\xC4")},
    {"case differs: no match", {"BAD"}, {"bad"}, "bad"},
    {"a match from a trail byte on is not a match",
     {"\xD0\xCE"},
     {kZhongWen},
     kZhongWen},
    {"a match at a character boundary is", {"\xCE\xC4"}, {kZhongWen}, ExpectedBlockPage("\xCE\xC4")},
    {"an empty keyword blocks any text", {"never", ""}, {"x"}, ExpectedBlockPage("")},
    {"an empty keyword does not block an empty text", {""}, {std::string("\0abc", 4)}, ""},
    {"text ends at its first zero byte", {"abc"}, {std::string("xy\0abc", 6)}, "xy"},
    {"keyword goes in unescaped", {"<&>"}, {"a<&>b"}, ExpectedBlockPage("<&>")},
    {"keyword longer than text", {"longer than the text"}, {"short"}, "short"},
};

INSTANTIATE_TEST_SUITE_P(Cases, NarrowScan, ::testing::ValuesIn(kNarrowCases));

// Finished is checked before the output is read, so reading the output cannot be what ended the
// queue.
TEST(FilterChunk, HitFinishesTheQueue) {
  CKeywordsScope scope({"bad"});
  CScanHarness filter;
  ASSERT_EQ(S_OK, filter.Chunk("so bad"));
  EXPECT_TRUE(filter.Finished());
  EXPECT_EQ(ExpectedBlockPage("bad"), filter.Output(false));
}

TEST(FilterChunk, RefusesANullChunk) {
  CScanHarness filter;
  EXPECT_EQ(E_INVALIDARG, filter.FilterChunk(nullptr, 4));
}

TEST(FilterChunk, WideTextIsConvertedToTheAnsiCodePage) {
  CKeywordsScope scope({});
  CScanHarness filter;
  filter.SetWide(true);
  ASSERT_EQ(S_OK, filter.Chunk(Utf16(u"<b>\u4E2D\u6587\u4E00</b>")));
  EXPECT_EQ("<b>\xD6\xD0\xCE\xC4\xD2\xBB</b>", filter.Output());
}

// The keyword stays as the GBK bytes CE C4, while the wide chunk holds that character as 87 65, so
// a match shows that the scan runs on converted text.
TEST(FilterChunk, WideKeywordMatchesAfterConversion) {
  CKeywordsScope scope({"\xCE\xC4"});
  CScanHarness filter;
  filter.SetWide(true);
  ASSERT_EQ(S_OK, filter.Chunk(Utf16(u"\u4E2D\u6587")));
  EXPECT_EQ(ExpectedBlockPage("\xCE\xC4"), filter.Output());
}

// The last byte must be kept for the next chunk, or the units after it would be read one byte off.
TEST(FilterChunk, OddWideChunkCarriesItsLastByte) {
  CKeywordsScope scope({});
  CScanHarness filter;
  filter.SetWide(true);
  std::string bytes = Utf16(u"ab") + "c";  // 5 bytes: 'c' is half a unit
  ASSERT_EQ(S_OK, filter.Chunk(bytes));
  EXPECT_TRUE(filter.CarryPending());
  EXPECT_EQ('c', filter.Carried());
  EXPECT_EQ("ab", filter.Output());
}

// The count of 5 keeps the zero unit in the string; a pointer alone would stop after "ab" and the
// test would pass without meeting a zero.
TEST(FilterChunk, WideTextEndsAtItsFirstZeroUnit) {
  CKeywordsScope scope({});
  CScanHarness filter;
  filter.SetWide(true);
  ASSERT_EQ(S_OK, filter.Chunk(Utf16(std::u16string(u"ab\0cd", 5))));
  EXPECT_EQ("ab", filter.Output());
}

TEST(FilterChunk, WideCharacterOutsideTheCodePageBecomesTheDefaultCharacter) {
  CKeywordsScope scope({});
  CScanHarness filter;
  filter.SetWide(true);
  ASSERT_EQ(S_OK, filter.Chunk(Utf16(u"a\u0E01b")));  // Thai: not in GBK
  std::string out = filter.Output();
  ASSERT_EQ(3u, out.size());
  EXPECT_EQ('a', out[0]);
  EXPECT_EQ('b', out[2]);
}

// The spaces come from the begin and end calls, not from the chunk; tests that leave these calls
// out see none.
TEST(FilterChunk, FramingSpaces) {
  CKeywordsScope scope({});
  CScanHarness filter;
  filter.OnDataBegin();
  ASSERT_EQ(S_OK, filter.Chunk("page"));
  filter.OnDataEnd();
  EXPECT_EQ(" page ", filter.Output());
}

}  // namespace
