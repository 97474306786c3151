#include <gtest/gtest.h>

#include <string>

#include "Platform.h"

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

}  // namespace
