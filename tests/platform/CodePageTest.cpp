#include <gtest/gtest.h>

#include <string>

#include "Platform.h"

#ifndef _WIN32
#include <iconv.h>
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

