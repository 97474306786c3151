/*
 * Checks that CString searches and trims by whole characters when text mixes single bytes with
 * two-byte pairs such as D6 D0, and that formatting and CStringArray behave as their callers
 * expect.
 */
#include <gtest/gtest.h>

#include "Platform.h"

namespace {

// Results are byte offsets, but matches count only where a character starts. In D6 D0 CE C4 the
// bytes D0 CE do occur at offset 1, inside the first character, so the result is -1; CE C4 is
// found at 2.
TEST(CStringFind, TriesOnlyCharacterBoundaries) {
  struct Case {
    const char* text;
    const char* key;
    int expected;
  };
  const Case cases[] = {
      {"hello", "ll", 2},
      {"hello", "", 0},
      {"", "", -1},
      {"", "a", -1},
      {"ab", "abc", -1},
      {"\xD6\xD0\xCE\xC4", "\xD0\xCE", -1},      // trail of one + lead of next
      {"\xD6\xD0\xCE\xC4", "\xCE\xC4", 2},       // second character
      {"a\xD6\xD0" "b", "\xD0" "b", -1},         // from a trail byte on
      {"\xD6\xD0\xD6\xD0", "\xD0\xD6", -1},
      {"x\xA1\xA1y", "\xA1\xA1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expected, CString(c.text).Find(c.key));
  }
}

TEST(CStringTrim, RemovesOnlySingleByteWhiteSpace) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"  foo\t", "foo"},
      {"   ", ""},
      {"\r\n\v\f bar \r\n", "bar"},
      {"\xA1\xA1word\xA1\xA1", "\xA1\xA1word\xA1\xA1"},  // ideographic spaces stay
      {" \xD6\xD0 ", "\xD6\xD0"},
      {"a\xA0", "a\xA0"},  // a lead byte at the end is one character, not white space
  };
  for (const Case& c : cases) {
    CString s(c.in);
    s.TrimLeft();
    s.TrimRight();
    EXPECT_STREQ(c.out, s.GetString()) << '"' << c.in << '"';
  }
}

TEST(CStringFormat, FormatsLikePrintf) {
  CString s;
  // The width of 8 pads 1234 with four spaces on the left.
  s.Format("%d-%.4f-%8x", -5, 2.5, 0x1234);
  EXPECT_STREQ("-5-2.5000-    1234", s.GetString());
}

TEST(CStringArray, KeepsOrderAndDuplicates) {
  CStringArray list;
  list.Add("a");
  list.Add("a");
  list.Add("");
  ASSERT_EQ(3, list.GetSize());
  EXPECT_EQ(CString("a"), list[1]);
  EXPECT_TRUE(list[2].IsEmpty());
  list.RemoveAll();
  EXPECT_EQ(0, list.GetSize());
}

}  // namespace
