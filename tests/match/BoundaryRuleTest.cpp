// Where characters start in each encoding the scan knows, and that the walk
// carried across any split of a text ends where a walk over the whole ends.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "BoundaryRule.h"

namespace {

const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// One mark per byte: '^' where a character starts, '.' inside one.
std::string Marks(const CBoundaryRule& rule, const std::string& text) {
  std::string marks;
  CWalkState state;
  for (size_t i = 0; i < text.size(); ++i) {
    marks += rule.Starts(state, Bytes(text) + i, text.size() - i) ? '^' : '.';
    state = rule.Next(state, Bytes(text)[i]);
  }
  return marks;
}

CWalkState WalkByteByByte(const CBoundaryRule& rule, const std::string& text, size_t to) {
  CWalkState state;
  for (size_t i = 0; i < to; ++i) state = rule.Next(state, Bytes(text)[i]);
  return state;
}

struct RuleCase {
  const char* what;
  CBoundaryRule (*rule)();
  std::string text;
  std::string marks;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.what; }

class BoundaryRuleCases : public ::testing::TestWithParam<RuleCase> {};

TEST_P(BoundaryRuleCases, MarkWhereCharactersStart) {
  const RuleCase& c = GetParam();
  ASSERT_EQ(c.text.size(), c.marks.size()) << "the row itself";
  EXPECT_EQ(c.marks, Marks(c.rule(), c.text));
}

const std::string kNul(1, '\0');

INSTANTIATE_TEST_SUITE_P(
    Table, BoundaryRuleCases,
    ::testing::Values(
        // GBK by the ANSI code page: 中 D6 D0, 文 CE C4.
        RuleCase{"gbk: pairs", &CBoundaryRule::AnsiCodePage, "a\xD6\xD0\xCE\xC4", "^^.^."},
        RuleCase{"gbk: a low byte after a lead is its trail", &CBoundaryRule::AnsiCodePage,
                 "\x81\x30\x81\x81", "^.^."},
        RuleCase{"gbk: a run of leads pairs from its start", &CBoundaryRule::AnsiCodePage,
                 "\x81\x81\x81" "a", "^.^."},
        RuleCase{"gbk: a lead at the end stands alone", &CBoundaryRule::AnsiCodePage, "ab\xCE", "^^^"},
        RuleCase{"gbk: 0x80 and 0xFF are no leads", &CBoundaryRule::AnsiCodePage, "\x80\xFF" "a", "^^^"},
        // GB18030: 0x81 0x30 0x81 0x30 is U+0080.
        RuleCase{"gb18030: four bytes", &CBoundaryRule::Gb18030, "a\x81\x30\x81\x30" "b", "^^...^"},
        RuleCase{"gb18030: two bytes, then four", &CBoundaryRule::Gb18030,
                 "\xB0\xA1\x81\x30\x89\x38", "^.^..."},
        RuleCase{"gb18030: a digit after a pair is a character", &CBoundaryRule::Gb18030,
                 "\x81\x40\x30", "^.^"},
        RuleCase{"gb18030: digits alone are characters", &CBoundaryRule::Gb18030,
                 "\x30\x81\x39\xEF\x30\x31", "^^...^"},
        // UTF-8: 中 E4 B8 AD, U+1F600 F0 9F 98 80.
        RuleCase{"utf-8: three bytes", &CBoundaryRule::Utf8, "a\xE4\xB8\xAD", "^^.."},
        RuleCase{"utf-8: four bytes", &CBoundaryRule::Utf8, "\xF0\x9F\x98\x80x", "^...^"},
        RuleCase{"utf-8: a stray continuation byte", &CBoundaryRule::Utf8, "\x80" "a", ".^"},
        // UTF-16: U+1F600 is D83D DE00.
        RuleCase{"utf-16le: even offsets", &CBoundaryRule::Utf16Le, "a" + kNul + "b" + kNul, "^.^."},
        RuleCase{"utf-16le: a surrogate pair", &CBoundaryRule::Utf16Le, "\x3D\xD8" + kNul + "\xDE",
                 "^..."},
        RuleCase{"utf-16le: a low surrogate alone", &CBoundaryRule::Utf16Le,
                 kNul + "\xDE" "a" + kNul, "^.^."},
        RuleCase{"utf-16le: a high surrogate alone", &CBoundaryRule::Utf16Le,
                 "\x3D\xD8" "a" + kNul, "^.^."},
        RuleCase{"utf-16le: a unit cut off by the end", &CBoundaryRule::Utf16Le, "\x3D\xD8" + kNul,
                 "^.^"},
        RuleCase{"utf-16be: even offsets", &CBoundaryRule::Utf16Be, kNul + "a" + kNul + "b", "^.^."},
        RuleCase{"utf-16be: a surrogate pair", &CBoundaryRule::Utf16Be, "\xD8\x3D\xDE" + kNul,
                 "^..."},
        RuleCase{"utf-16be: a high surrogate alone", &CBoundaryRule::Utf16Be,
                 "\xD8\x3D" + kNul + "a", "^.^."}));

// Bytes that are leads, trails, digits, surrogate halves and continuation
// bytes in one encoding or another.
const unsigned char kMixedBytes[] = {0x81, 0xB0, 0xD6, 0xFE, 0x30, 0x39, 0x40, 0xD8,
                                     0xDC, 0x00, 0x80, 0xBF, 0xC3, 0xE4, 'a', ' '};

// Walk jumps ahead without looking at every byte where it can; from any
// split of any text it must end where the walk byte by byte ends.
TEST(BoundaryRuleWalk, EndsWhereTheWalkByteByByteEnds) {
  std::mt19937 random(18030);
  const CBoundaryRule rules[] = {CBoundaryRule::AnsiCodePage(), CBoundaryRule::Gb18030(),
                                 CBoundaryRule::Utf8(), CBoundaryRule::Utf16Le(),
                                 CBoundaryRule::Utf16Be()};
  int differences = 0;
  for (const CBoundaryRule& rule : rules) {
    for (int round = 0; round < 400; ++round) {
      std::string text;
      const size_t length = random() % 40;
      for (size_t i = 0; i < length; ++i) text += static_cast<char>(kMixedBytes[random() % 16]);
      for (size_t split = 0; split <= length; ++split) {
        const CWalkState atSplit = rule.Walk(Bytes(text), 0, split, CWalkState());
        const CWalkState atEnd = rule.Walk(Bytes(text), split, length, atSplit);
        if (atSplit != WalkByteByByte(rule, text, split) ||
            atEnd != WalkByteByByte(rule, text, length)) {
          if (differences++ == 0) {
            ADD_FAILURE() << "encoding " << static_cast<int>(rule.Encoding()) << ", "
                          << length << " bytes split at " << split;
          }
        }
      }
    }
  }
  EXPECT_EQ(0, differences);
}

}  // namespace
