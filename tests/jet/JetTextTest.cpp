// Jet 4 text both ways: when it is compressed, what cannot be stored, and
// that every stored form reads back as the text.
#include <gtest/gtest.h>

#include "JetText.h"
#include "Utf8.h"

namespace {

std::vector<uint8_t> Stored(const std::string& utf8, bool mayCompress = true) {
  std::u16string text;
  EXPECT_TRUE(Utf8ToUtf16(utf8, text)) << utf8;
  std::vector<uint8_t> out;
  EXPECT_TRUE(AppendJetText(text, mayCompress, out)) << utf8;
  return out;
}

TEST(JetText, CompressesOnlyWhenSafeAndShorterAndReadsBothForms) {
  struct Case {
    const char* text;
    std::vector<uint8_t> stored;
  } cases[] = {
      // long enough for the FF FE mark to pay
      {"abc", {0xFF, 0xFE, 'a', 'b', 'c'}},
      // not shorter: kept as UCS-2
      {"ab", {'a', 0, 'b', 0}},
      // U+4E00: its low byte 0 would read as a mode toggle
      {"abc一", {'a', 0, 'b', 0, 'c', 0, 0x00, 0x4E}},
      // U+0100, the same
      {"Āaaa", {0x00, 0x01, 'a', 0, 'a', 0, 'a', 0}},
      // two-byte characters only: never shorter
      {"中文", {0x2D, 0x4E, 0x87, 0x65}},
      // a mixed text switches modes where that saves bytes
      {"中abcde", {0xFF, 0xFE, 0x00, 0x2D, 0x4E, 0x00, 'a', 'b', 'c', 'd', 'e'}},
      // the same bytes either way: kept plain
      {"中abcd", {0x2D, 0x4E, 'a', 0, 'b', 0, 'c', 0, 'd', 0}},
      // U+FEFF first would read as the compression mark when stored plain
      {"\xEF\xBB\xBF" "a", {0xFF, 0xFE, 0x00, 0xFF, 0xFE, 0x00, 'a'}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Stored(c.text), c.stored) << c.text;
    std::u16string text, decoded;
    ASSERT_TRUE(Utf8ToUtf16(c.text, text));
    DecodeJetText(c.stored.data(), c.stored.size(), decoded);
    EXPECT_EQ(text, decoded) << c.text;
  }
  EXPECT_EQ(Stored("abc", false), (std::vector<uint8_t>{'a', 0, 'b', 0, 'c', 0}));
}

TEST(JetText, RefusesWhatCannotBeStoredOrReadBack) {
  std::u16string text;
  std::vector<uint8_t> out;
  ASSERT_TRUE(Utf8ToUtf16("\xEF\xBB\xBF一", text));
  EXPECT_FALSE(AppendJetText(text, true, out));
  ASSERT_TRUE(Utf8ToUtf16(std::string("a\0b", 3), text));
  EXPECT_NE(JetTextProblem(text), nullptr);
  ASSERT_TRUE(Utf8ToUtf16("\xF0\x9F\x98\x80", text));
  EXPECT_NE(JetTextProblem(text), nullptr);
}

}  // namespace
