// The compiled matcher must answer exactly what the plain list-order scan
// answers, for any list and any text.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "BoundaryRule.h"
#include "KeywordMatcher.h"
#include "ListOrderScan.h"

namespace {

CStringArray ToArray(const std::vector<std::string>& keywords) {
  CStringArray array;
  for (const std::string& k : keywords) array.Add(CString(k.data(), k.size()));
  return array;
}

struct MatchCase {
  const char* what;
  std::vector<std::string> keywords;
  std::string text;
  int expected;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.what; }

class MatcherCases : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatcherCases, AgreeWithTheListOrderScan) {
  const MatchCase& c = GetParam();
  const CStringArray list = ToArray(c.keywords);
  CKeywordMatcher matcher;
  matcher.Build(list);
  EXPECT_EQ(c.expected, matcher.FindFirst(c.text.data(), c.text.size()));
  EXPECT_EQ(c.expected, FindFirstKeyword(list, c.text.data(), c.text.size()));
}

// GBK: 中 D6 D0, 文 CE C4. "\xD0\xCE" is the trail of 中 and the lead of 文.
const std::string kZhongWen = "\xD6\xD0\xCE\xC4";

std::vector<std::string> Many(size_t count, const std::string& stem) {
  std::vector<std::string> list;
  for (size_t i = 0; i < count; ++i) list.push_back(stem + std::to_string(i));
  return list;
}

std::vector<std::string> Append(std::vector<std::string> list, const std::string& k) {
  list.push_back(k);
  return list;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MatcherCases,
    ::testing::Values(
        MatchCase{"list order beats text order", {"beta", "alpha"}, "alpha beta", 0},
        MatchCase{"nothing found", {"gamma", "delta"}, "alpha beta", -1},
        MatchCase{"empty list", {}, "alpha", -1},
        MatchCase{"empty text", {"", "a"}, "", -1},
        MatchCase{"empty keyword matches any text", {"zz", "", "a"}, "a", 1},
        MatchCase{"earlier keyword before the empty one", {"a", "", "zz"}, "a", 0},
        MatchCase{"duplicates report the first", {"x", "q", "q"}, "aq", 1},
        MatchCase{"trail and lead across characters", {"\xD0\xCE"}, kZhongWen, -1},
        MatchCase{"the same bytes at a boundary", {"\xD0\xCE"}, "a\xD0\xCE", 0},
        MatchCase{"single trail byte", {"\xD0"}, kZhongWen, -1},
        MatchCase{"single lead byte", {"\xCE"}, kZhongWen, 0},
        MatchCase{"lone lead byte at the end", {"\xCE"}, "ab\xCE", 0},
        MatchCase{"a pair ends at any second byte", {"b"}, "\x81" "b", -1},
        MatchCase{"a low byte after a lead is its trail", {"\x30\x81"}, "\x81\x30\x81\x81", -1},
        MatchCase{"after a low byte a character starts", {"\x81\x81"}, "\x81\x30\x81\x81", 0},
        MatchCase{"odd run of leads", {"\x81" "a"}, "\x81\x81\x81" "a", 0},
        MatchCase{"even run of leads", {"\x81" "a"}, "\x81\x81" "a", -1},
        MatchCase{"keyword longer than text", {"abcdef"}, "abc", -1},
        MatchCase{"upper and lower case differ", {"ABC"}, "abc", -1},
        MatchCase{"hashed engine: the last of many", Append(Many(400, "word"), "zq"), "xzq", 400},
        MatchCase{"hashed engine: across characters",
                  Append(Many(400, "word"), "\xD0\xCE\xC4"), kZhongWen, -1},
        MatchCase{"hashed engine: list order", Append(Many(400, "w"), "w1"), "w399 w1", 1}));

// Bytes that make boundaries hard: leads, trails below and above 0x80, bytes
// below 0x40 after a lead, the two bytes that are never leads, and ASCII.
const unsigned char kHardBytes[] = {0x81, 0xB0, 0xD6, 0xFE, 0xA1, 0x40, 0x7E, 0x30,
                                    0x80, 0xFF, 'a', 'b', ' ', 0x00};

class CRandomText {
 public:
  explicit CRandomText(unsigned seed) : m_random(seed) {}

  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }

  // Few distinct bytes, so that keywords meet the text often, on and off
  // character boundaries.
  std::string Hard(size_t length) {
    std::string s;
    for (size_t i = 0; i < length; ++i) s += static_cast<char>(kHardBytes[Below(sizeof kHardBytes)]);
    return s;
  }

  // Characters of GB2312's hanzi, as a page has them.
  std::string Hanzi(size_t count) {
    std::string s;
    for (; count > 0; --count) {
      s += static_cast<char>(0xB0 + Below(0x48));
      s += static_cast<char>(0xA1 + Below(0x5E));
    }
    return s;
  }

  // GBK-like text: ASCII and double-byte characters, the odd bare lead byte.
  std::string Gbk(size_t length) {
    std::string s;
    while (s.size() < length) {
      const size_t kind = Below(10);
      if (kind < 3) {
        s += static_cast<char>("ab <>/\r\n=x"[Below(10)]);
      } else if (kind < 9) {
        s += static_cast<char>(0xB0 + Below(4));
        s += static_cast<char>(Below(3) == 0 ? 0x40 + Below(4) : 0xA1 + Below(4));
      } else {
        s += static_cast<char>(0x81 + Below(126));
      }
    }
    s.resize(length);
    return s;
  }

  std::string Text() {
    const size_t length = Below(8) == 0 ? Below(600) : Below(70);
    return Below(2) == 0 ? Hard(length) : Gbk(length);
  }

  // A keyword cut from a text (at any offset, so on and off boundaries), or
  // made up: single bytes, a trail byte followed by a lead byte, long ones.
  std::string Keyword(const std::string& source) {
    const size_t kind = Below(20);
    if (kind == 0) return std::string();
    if (kind == 1) return std::string(1, static_cast<char>(kHardBytes[Below(sizeof kHardBytes)]));
    if (kind == 2) return "\xA1\xB0";
    if (kind == 3) return Hard(90 + Below(30));
    if (kind < 12 && !source.empty()) {
      const size_t from = Below(source.size());
      return source.substr(from, 1 + Below(std::min<size_t>(7, source.size() - from)));
    }
    return Below(2) == 0 ? Hard(1 + Below(6)) : Gbk(1 + Below(8));
  }

  std::vector<std::string> List(size_t count, const std::vector<std::string>& texts) {
    std::vector<std::string> list;
    for (size_t i = 0; i < count; ++i) {
      if (!list.empty() && Below(10) == 0) {
        list.push_back(list[Below(list.size())]);  // duplicate
      } else {
        list.push_back(Keyword(texts[Below(texts.size())]));
      }
    }
    return list;
  }

 private:
  std::mt19937 m_random;
};

// The vector levels this machine runs, plainest first: every engine's plain
// path is reached even where the processor would pick a vector one.
std::vector<EVectorLevel> Levels() {
  std::vector<EVectorLevel> levels;
  for (EVectorLevel l : {EVectorLevel::kScalar, EVectorLevel::kSsse3, EVectorLevel::kAvx2}) {
    if (l <= VectorLevelOfThisCpu()) levels.push_back(l);
  }
  return levels;
}

// The walk at text + at, byte by byte.
CWalkState WalkTo(const CBoundaryRule& rule, const std::string& text, size_t at) {
  CWalkState state;
  for (size_t i = 0; i < at; ++i) state = rule.Next(state, static_cast<unsigned char>(text[i]));
  return state;
}

// Runs one list against texts, at every vector level, and counts the answers
// that differ: on each whole text, and on its rest from a few bytes in with
// the walk carried there, as the chunk scan searches a text that goes on.
int CountDifferences(const std::vector<std::string>& keywords,
                     const std::vector<std::string>& texts,
                     const CBoundaryRule& rule = CBoundaryRule::AnsiCodePage()) {
  const bool ansi = rule.Encoding() == CBoundaryRule::EEncoding::kLeadBytes;
  const CStringArray list = ToArray(keywords);
  struct Probe {
    size_t text, from;
    CWalkState start;
    int expected;
  };
  std::vector<Probe> probes;
  for (size_t t = 0; t < texts.size(); ++t) {
    const std::string& text = texts[t];
    // The whole text, and its rest from one, two or three bytes in.
    for (size_t from : {size_t(0), std::min<size_t>(1 + t % 3, text.size())}) {
      const CWalkState start = WalkTo(rule, text, from);
      const int expected =
          from == 0 && ansi
              ? FindFirstKeyword(list, text.data(), text.size())
              : FindFirstKeyword(list, text.data() + from, text.size() - from, rule, start);
      probes.push_back({t, from, start, expected});
    }
  }
  int differences = 0;
  for (EVectorLevel level : Levels()) {
    CKeywordMatcher matcher;
    matcher.Build(list, rule, level);
    for (const Probe& p : probes) {
      const std::string& text = texts[p.text];
      const int actual = matcher.FindFirst(text.data() + p.from, text.size() - p.from, p.start);
      if (p.expected != actual) {
        if (differences == 0) {
          ADD_FAILURE() << "list of " << keywords.size() << ", text of " << text.size()
                        << " bytes from " << p.from << ", encoding "
                        << static_cast<int>(rule.Encoding()) << ", level "
                        << static_cast<int>(level) << ": expected " << p.expected << ", got "
                        << actual;
        }
        ++differences;
      }
    }
  }
  return differences;
}

// Lists of every size class, so that every engine and every kind of keyword
// is exercised, at every vector level: the nibble masks (short lists), the
// hashed prefixes with and without their first gate, with and without
// keywords under four bytes, and now and then the sampled gate.
TEST(KeywordMatcherDifferential, AgreesWithTheListOrderScanOnRandomInput) {
  CRandomText random(20240917);
  const size_t sizes[] = {1, 2, 3, 5, 8, 13, 24, 25, 40, 100, 300};
  int differences = 0;
  for (int round = 0; round < 300; ++round) {
    for (size_t size : sizes) {
      std::vector<std::string> texts;
      for (int t = 0; t < 8; ++t) texts.push_back(random.Text());
      differences += CountDifferences(random.List(size, texts), texts);
    }
  }
  EXPECT_EQ(0, differences);
}

TEST(KeywordMatcherDifferential, AgreesOnLargeListsWithAndWithoutShortKeywords) {
  CRandomText random(7);
  int differences = 0;
  for (int round = 0; round < 10; ++round) {
    std::vector<std::string> texts;
    for (int t = 0; t < 16; ++t) texts.push_back(random.Gbk(t == 0 ? 2048 : 1 + random.Below(300)));
    std::vector<std::string> list;
    // Long keywords only, more than the sampled engine takes, unless this
    // round mixes in short ones and cut-outs.
    const size_t size = round % 2 == 0 ? CSampledEngine::kMaxKeywords + 1000 : 3000;
    for (size_t i = 0; i < size; ++i) list.push_back(random.Gbk(4 + random.Below(12)));
    if (round % 2 == 1) {
      for (int i = 0; i < 200; ++i) {
        list.insert(list.begin() + random.Below(list.size()), random.Keyword(texts[random.Below(16)]));
      }
    }
    differences += CountDifferences(list, texts);
  }
  EXPECT_EQ(0, differences);
}

// Mid-size lists of long keywords only, whose shortest length sets how far
// apart the sampled engine tests: keywords cut from the texts at any offset,
// so that they meet the texts on and off character boundaries, near their
// ends, and across the sampled positions.
TEST(KeywordMatcherDifferential, AgreesOnListsOfLongKeywordsOnly) {
  CRandomText random(4242);
  int differences = 0;
  for (size_t shortest = 4; shortest <= 8; ++shortest) {
    for (int round = 0; round < 12; ++round) {
      std::vector<std::string> texts;
      for (int t = 0; t < 24; ++t) {
        const size_t length = t == 0 ? 2048 : random.Below(200);
        texts.push_back(random.Below(3) == 0 ? random.Hard(length) : random.Gbk(length));
      }
      std::vector<std::string> list;
      const size_t size = 25 + random.Below(round % 3 == 0 ? 3000 : 200);
      while (list.size() < size) {
        const std::string& source = texts[random.Below(texts.size())];
        const size_t length = shortest + random.Below(6);
        if (random.Below(4) != 0 && source.size() >= length) {
          list.push_back(source.substr(random.Below(source.size() - length + 1), length));
        } else if (!list.empty() && random.Below(10) == 0) {
          list.push_back(list[random.Below(list.size())]);
        } else {
          list.push_back(random.Below(2) == 0 ? random.Hard(length) : random.Gbk(length));
        }
      }
      differences += CountDifferences(list, texts);
    }
  }
  EXPECT_EQ(0, differences);
}

// The sampled engine with its wider strides (shortest keywords of 6 to 14
// bytes), where no lead filter goes first: keywords planted on and one byte
// off character boundaries at every offset around the edges of a block of
// rounds (64 rounds of four samples), at the texts' ends, and in texts too
// short for one round.
TEST(KeywordMatcherDifferential, AgreesOnSampledListsAcrossBlocksOfRounds) {
  CRandomText random(2718);
  int differences = 0;
  for (size_t shortest : {size_t(6), size_t(9), size_t(10), size_t(14)}) {
    for (size_t size : {size_t(30), size_t(1500)}) {
      // The first keyword is one of the shortest, which a sample covers only
      // near its end at some phases.
      std::vector<std::string> list = {random.Gbk(shortest)};
      while (list.size() < size) list.push_back(random.Gbk(shortest + random.Below(8)));
      const size_t stride = std::min<size_t>(8, shortest - 2), block = 64 * 4 * stride;
      std::vector<std::string> texts;
      for (size_t t = 0; t < 48; ++t) {
        std::string text = random.Gbk(t % 8 == 7 ? random.Below(4 * stride + 8) : 3 * block);
        const std::string& k = list[t % 2 == 0 ? 0 : random.Below(list.size())];
        // At every phase around a block's edge, or at the very end.
        const size_t at = t % 8 == 6 ? text.size() : block * (1 + t % 2) - stride + t / 2 % (2 * stride);
        if (at <= text.size()) text.insert(at, (t % 4 < 2 ? "" : "\xB0") + k);
        texts.push_back(text);
      }
      CKeywordMatcher matcher;
      matcher.Build(ToArray(list));
      EXPECT_EQ(CKeywordMatcher::EEngine::kSampled, matcher.Engine()) << shortest << ", " << size;
      differences += CountDifferences(list, texts);
    }
  }
  EXPECT_EQ(0, differences);
}

// Lists that mix keywords of one to three bytes with longer ones, the short
// ones anywhere in the list: few of them, so that they are rare in the texts,
// or many, so that they meet the texts at nearly every position, with the long
// ones in each of their engines. Texts long enough for the vector loops and
// short enough for their ends.
TEST(KeywordMatcherDifferential, AgreesOnListsMixingShortAndLongKeywords) {
  CRandomText random(936);
  const size_t longSizes[] = {3, 24, 300, 3000};
  const size_t shortSizes[] = {1, 6, 60, 600};
  int differences = 0;
  for (int round = 0; round < 33; ++round) {
    std::vector<std::string> texts;
    for (int t = 0; t < 20; ++t) {
      const size_t length = t < 2 ? 2048 : random.Below(t < 10 ? 120 : 400);
      texts.push_back(random.Below(3) == 0 ? random.Hard(length) : random.Gbk(length));
    }
    // The last round has more long keywords than the sampled engine takes.
    const size_t longs = round == 32 ? CSampledEngine::kMaxKeywords + 500 : longSizes[round % 4];
    const size_t shorts = shortSizes[(round / 4) % 4];
    std::vector<std::string> list;
    for (size_t i = 0; i < longs; ++i) {
      const std::string& source = texts[random.Below(texts.size())];
      const size_t length = 4 + random.Below(6);
      if (random.Below(3) == 0 && source.size() >= length) {
        list.push_back(source.substr(random.Below(source.size() - length + 1), length));
      } else {
        list.push_back(random.Below(2) == 0 ? random.Hard(length) : random.Gbk(length));
      }
    }
    for (size_t i = 0; i < shorts; ++i) {
      const std::string& source = texts[random.Below(texts.size())];
      const size_t length = 1 + random.Below(3);
      std::string k;
      if (random.Below(2) == 0 && source.size() >= length) {
        k = source.substr(random.Below(source.size() - length + 1), length);
      } else {
        k = random.Below(2) == 0 ? random.Hard(length) : random.Gbk(length);
      }
      list.insert(list.begin() + random.Below(list.size() + 1), k);
    }
    differences += CountDifferences(list, texts);
  }
  EXPECT_EQ(0, differences);
}

// Short lists whose shortest keyword sets the stride of the sampled positions:
// keywords cut from the texts at any offset, so that they meet the texts on
// and off character boundaries, at their very start and end, and several
// at once around one sample.
TEST(KeywordMatcherDifferential, AgreesOnShortListsOfLongKeywords) {
  CRandomText random(1316);
  int differences = 0;
  for (size_t shortest : {CStrideEngine::kShortest, CStrideEngine::kShortest + 1, size_t(13),
                          CStrideEngine::kMaxStride + 3, CStrideEngine::kMaxStride + 30}) {
    for (int round = 0; round < 40; ++round) {
      std::vector<std::string> texts;
      for (int t = 0; t < 12; ++t) {
        const size_t length = t == 0 ? 2048 : shortest - 1 + random.Below(120);
        texts.push_back(random.Below(3) == 0 ? random.Hard(length) : random.Gbk(length));
      }
      std::vector<std::string> list;
      const size_t size = 1 + random.Below(CStrideEngine::kMaxKeywords);
      while (list.size() < size) {
        const std::string& source = texts[random.Below(texts.size())];
        const size_t length = list.empty() ? shortest : shortest + random.Below(8);
        const size_t kind = random.Below(8);
        if (kind < 5 && source.size() >= length) {
          const size_t from = kind == 0 ? 0 : kind == 1 ? source.size() - length : random.Below(source.size() - length + 1);
          list.push_back(source.substr(from, length));
        } else if (kind == 5 && !list.empty()) {
          list.push_back(list[random.Below(list.size())]);
        } else {
          list.push_back(random.Below(2) == 0 ? random.Hard(length) : random.Gbk(length));
        }
      }
      differences += CountDifferences(list, texts);
    }
  }
  EXPECT_EQ(0, differences);
}

// Many keywords that share their first bytes and more, as markup does: the
// group is compared once over what they share, then by the byte after it.
// Some keywords are the shared bytes alone; texts hold the heads with and
// without what follows, cut short at their ends, and one byte off a boundary.
TEST(KeywordMatcherDifferential, AgreesOnKeywordsThatShareLongHeads) {
  CRandomText random(2026);
  const std::string heads[] = {"<p class=\"", "http://www.", "\xB0\xA1\xB0\xA1", "abcd"};
  auto tail = [&](size_t most) {
    std::string s;
    for (size_t n = random.Below(most + 1); n > 0; --n) s += "abc\xB0"[random.Below(4)];
    return s;
  };
  int differences = 0;
  for (size_t size : {size_t(40), size_t(3000), CSampledEngine::kMaxKeywords + 100}) {
    for (int round = 0; round < 6; ++round) {
      std::vector<std::string> list;
      while (list.size() < size) {
        const std::string& head = heads[random.Below(round % 2 == 0 ? 1 : 4)];
        const size_t kind = random.Below(20);
        if (kind == 0) {
          list.push_back(head);
        } else if (kind == 1) {
          list.push_back(random.Gbk(4 + random.Below(6)));
        } else {
          list.push_back(head.substr(0, 4 + random.Below(head.size() - 3)) + tail(4 + size / 1000));
        }
      }
      std::vector<std::string> texts;
      for (int t = 0; t < 8; ++t) {
        std::string text;
        while (text.size() < (t == 0 ? 3000 : 1 + random.Below(200))) {
          const std::string piece = heads[random.Below(4)] + tail(6);
          text += random.Below(4) == 0 ? "\xB0" + piece : random.Below(3) == 0 ? random.Gbk(9) : piece;
        }
        if (random.Below(2) == 0) text.resize(text.size() - random.Below(std::min<size_t>(text.size(), 8)));
        texts.push_back(text);
      }
      differences += CountDifferences(list, texts);
    }
  }
  EXPECT_EQ(0, differences);
}

// A long list in which a scan finds a keyword of a low index and from there
// on looks only for the lower ones: keywords planted one after another with
// falling indices, around where the lower ones begin and at the very start of
// the list, with noise and off-boundary copies between them, so that the scan
// changes its gate in every loop and at every offset of a round.
TEST(KeywordMatcherDifferential, AgreesWhereALongListNarrowsToItsLowIndices) {
  CRandomText random(1024);
  auto hanzi = [&](size_t count) { return random.Hanzi(count); };
  std::vector<std::string> list;
  while (list.size() < CSampledEngine::kMaxKeywords + 4000) list.push_back(hanzi(2 + random.Below(4)));
  int differences = 0;
  for (int round = 0; round < 8; ++round) {
    std::vector<std::string> texts;
    for (int t = 0; t < 32; ++t) {
      std::string text;
      const size_t pieces = 1 + random.Below(t < 8 ? 4 : 12);
      size_t index = list.size() - 1 - random.Below(3000);
      for (size_t p = 0; p < pieces; ++p) {
        const size_t noise = random.Below(5);
        if (noise == 1) text += hanzi(random.Below(t < 8 ? 6 : 100));
        if (noise == 2) text += random.Gbk(random.Below(9));
        if (random.Below(5) == 0) text += "\xB0" + list[random.Below(list.size())];
        text += list[index];
        const size_t band = random.Below(3);
        index = band == 0 ? random.Below(index + 1) : band == 1 ? 1020 + random.Below(8) : random.Below(8);
      }
      texts.push_back(text);
    }
    differences += CountDifferences(list, texts);
  }
  EXPECT_EQ(0, differences);
}

// A long list whose keywords begin as the texts do, with markup or hanzi, and
// end in letters that the texts seldom have there: once a scan has found one
// of the lowest, the ends of those are tested rather than their heads. Lower
// and lower keywords planted at character boundaries and one byte off them,
// across the windows of that test; runs of letters, where it gives up and the
// low gate goes on, with keywords across the place where it gave up.
TEST(KeywordMatcherDifferential, AgreesWhereTheLowestKeywordsAreToldByTheirEnds) {
  CRandomText random(512);
  auto hanzi = [&](size_t count) { return random.Hanzi(count); };
  auto letters = [&](size_t count) {
    std::string s;
    for (; count > 0; --count) s += "abcdefgh"[random.Below(8)];
    return s;
  };
  // Two ends of one text, the shorter found first: the longer one's start
  // lies before it, one byte off a boundary.
  const std::string longer = "<p class=\"abcd", shorter = "=\"ab";
  std::vector<std::string> list = {longer};
  // More keywords of four bytes or more than the sampled engine takes.
  while (list.size() < CSampledEngine::kMaxKeywords + 6000) {
    const std::string head = random.Below(8) == 0 ? std::string("<p class=\"") : hanzi(1 + random.Below(2));
    list.push_back(list.size() == 5 ? shorter : head + letters(1 + random.Below(4)));
  }
  auto filler = [&](size_t length) { return hanzi(length / 2) + (length % 2 == 0 ? "" : "x"); };
  int differences = 0;
  for (int round = 0; round < 4; ++round) {
    // A low keyword first, which the scan finds in its first round; then one
    // that a run of letters puts across where the test of the ends gives up
    // (its second window, from the second round on), or the two ends.
    std::vector<std::string> texts;
    for (size_t d = 1; d <= 11; ++d) {
      std::string first, across;
      while (first.size() < 4) first = list[300 + random.Below(100)];
      while (across.size() <= std::max<size_t>(d, 3)) across = list[random.Below(300)];
      texts.push_back(first + filler(8 + 1024 - d - first.size()) + across + letters(600) + hanzi(5));
      texts.push_back(first + filler(d * 7) + "\xB0" + longer + hanzi(d));
    }
    for (int t = 0; t < 12; ++t) {
      std::string text;
      size_t index = random.Below(700);
      while (text.size() < (t < 4 ? 300 : 4000)) {
        const size_t part = random.Below(12);
        if (part < 4) text += hanzi(1 + random.Below(60));
        if (part == 4) text += "<p class=\"x\">";
        if (part == 5) text += " " + letters(3) + " ";
        if (part == 6 && random.Below(4) == 0) text += letters(100 + random.Below(1200));
        if (part == 7) text += "\xB0" + list[random.Below(index + 1)];  // off a boundary
        if (part == 8) {
          text += list[index];
          index = random.Below(index + 1);
        }
        if (part == 9) text += list[random.Below(list.size())];
      }
      texts.push_back(text);
    }
    differences += CountDifferences(list, texts);
  }
  EXPECT_EQ(0, differences);
}

// Each list reaches the engines meant for it; the differential tests above
// rely on that to cover every engine.
// Texts where the list's first bytes are rare for a while, then common, then
// rare again: the lead filter rejects, gives up on a window with the walk
// already carried past some candidates, and the engine behind it goes on from
// there; for keywords of four bytes or more and for shorter ones. Keywords
// are planted at character boundaries and one byte off them.
TEST(KeywordMatcherDifferential, AgreesWhereTheLeadFilterRejectsAndWhereItGivesUp) {
  CRandomText random(1603);
  auto hanzi = [&](size_t length) {
    std::string s;
    while (s.size() < length) {
      s += static_cast<char>(0xB0 + random.Below(0x48));
      s += static_cast<char>(0xA1 + random.Below(0x5E));
    }
    return s;
  };
  auto letters = [&](size_t length) {
    std::string s;
    while (s.size() < length) s += "abcd "[random.Below(5)];
    return s;
  };
  int differences = 0;
  for (size_t size : {size_t(30), size_t(3000), CSampledEngine::kMaxKeywords + 100}) {
    for (int round = 0; round < 4; ++round) {
      std::vector<std::string> list;
      while (list.size() < size) {
        const size_t kind = random.Below(10);
        const size_t length = 4 + random.Below(7);
        if (kind == 0) {
          list.push_back("\xB0\xA1" + letters(length - 2));  // passes where the page has that hanzi
        } else if (kind == 2) {
          // Under four bytes: the short engine's own lead filter.
          list.push_back(random.Below(2) == 0 ? letters(1 + random.Below(3)) : "\xB0\xA1" + letters(1));
        } else if (kind == 1) {
          list.push_back(hanzi(length));
        } else {
          list.push_back(letters(length));
        }
      }
      std::vector<std::string> texts;
      for (int t = 0; t < 6; ++t) {
        std::string text;
        while (text.size() < 5000) {
          const size_t part = random.Below(4);
          if (part == 0) text += letters(random.Below(300));
          if (part == 1) text += hanzi(random.Below(2500));
          if (part == 2) text += list[random.Below(list.size())];
          if (part == 3) text += "\xB0" + list[random.Below(list.size())];  // off a boundary
        }
        texts.push_back(text);
      }
      differences += CountDifferences(list, texts);
    }
  }
  EXPECT_EQ(0, differences);
}

// Short keywords that the text meets seldom and in falling list order, so
// that hits lower the best index past one tier of the short engine's masks
// after another, and across each tier's edge by one: the keywords at ranks c
// and c + 1 of a tier of c, whose indices are next to each other where the
// short keywords are one run of the list. A keyword's first two bytes on and
// off character boundaries, by themselves or with the wrong third byte, in
// the middle of rounds and in the last bytes of the text, beside one-byte
// keywords the text meets at its very end.
TEST(KeywordMatcherDifferential, AgreesAsTheShortKeywordsMasksNarrow) {
  CRandomText random(2026);
  auto hanzi = [&]() {
    std::string s(1, static_cast<char>(0x81 + random.Below(0x7E)));
    return s + static_cast<char>(0x40 + random.Below(0xBF));
  };
  int differences = 0;
  for (size_t shorts : {size_t(3), size_t(40), size_t(300)}) {
    for (bool run : {false, true}) {
      std::vector<std::string> list;
      for (size_t i = 0; i < 200; ++i) list.push_back(hanzi() + hanzi());
      const size_t runAt = random.Below(list.size());
      for (size_t i = 0; i < shorts; ++i) {
        const size_t kind = random.Below(8);
        const std::string k = kind == 0 ? std::string(1, static_cast<char>('a' + random.Below(3)))
                              : kind < 4 ? hanzi() + static_cast<char>('a' + random.Below(26))
                                         : hanzi();
        list.insert(list.begin() + (run ? runAt + i : random.Below(list.size() + 1)), k);
      }
      std::vector<size_t> shortAt;  // by rank
      for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].size() < 4) shortAt.push_back(i);
      }
      std::vector<bool> edge(shortAt.size() + 1);
      for (size_t c = shortAt.size() / 2; c > 0; c /= 2) edge[c] = edge[c + 1] = true;
      std::vector<std::string> texts;
      for (int t = 0; t < 24; ++t) {
        std::string text;
        for (size_t r = shortAt.size(); r-- > 0;) {
          if (!edge[r] && random.Below(4) != 0) continue;
          text += random.Gbk(random.Below(40));
          const std::string& k = list[shortAt[r]];
          const size_t form = random.Below(4);
          if (form == 0) text += "\xB0";  // off a boundary
          text += form == 1 && k.size() == 3 ? k.substr(0, 2) + "\xA1" : k;  // the wrong third byte
        }
        if (t % 3 == 0) text += std::string(1, static_cast<char>('a' + random.Below(3)));
        texts.push_back(t % 4 == 3 ? text.substr(0, random.Below(70)) : text);
      }
      CKeywordMatcher matcher;
      matcher.Build(ToArray(list));
      EXPECT_TRUE(matcher.HasShortEngine());
      differences += CountDifferences(list, texts);
    }
  }
  EXPECT_EQ(0, differences);
}

// Lists of the sampled engine whose every keyword has one byte seldom in
// pages (a control, DEL, 0x80 to 0xA0 or 0xFF), every such byte in some
// keyword, in texts that have none but where a keyword is planted: a text
// without one is skipped whole, so each byte must be known for one.
TEST(KeywordMatcherDifferential, AgreesWhereEveryKeywordHasARareByte) {
  CRandomText random(127);
  std::vector<unsigned char> rare;
  for (int b = 0; b < 256; ++b) {
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || (b >= 0x7F && b <= 0xA0) || b == 0xFF) {
      rare.push_back(static_cast<unsigned char>(b));
    }
  }
  auto common = [&](size_t length) {
    std::string s;
    while (s.size() < length) {
      if (random.Below(4) == 0) {
        s += "ab <>/\t\r\n=x~"[random.Below(12)];
        continue;
      }
      s += static_cast<char>(0xB0 + random.Below(0x48));
      s += static_cast<char>(0xA1 + random.Below(0x5E));
    }
    return s;
  };
  int differences = 0;
  for (size_t size : {size_t(30), size_t(1500)}) {
    std::vector<std::string> list;
    while (list.size() < size) {
      std::string k = common(4 + random.Below(8));
      k[random.Below(k.size())] = static_cast<char>(rare[list.size() % rare.size()]);
      list.push_back(k);
    }
    CKeywordMatcher matcher;
    matcher.Build(ToArray(list));
    EXPECT_EQ(CKeywordMatcher::EEngine::kSampled, matcher.Engine()) << size;
    std::vector<std::string> texts;
    for (size_t t = 0; t < 2 * rare.size(); ++t) {
      // Long enough for whole vector rounds, or so short that only the tail
      // is looked at; the keyword in the rounds, in the tail, or absent.
      std::string text = common(t % 4 == 3 ? random.Below(60) : 300 + random.Below(300));
      if (t % 8 != 7) {
        const std::string& k = list[t % std::min(list.size(), rare.size())];
        text.insert(t % 2 == 0 ? random.Below(text.size() + 1) : text.size(), k);
      }
      texts.push_back(text);
    }
    differences += CountDifferences(list, texts);
  }
  EXPECT_EQ(0, differences);
}

TEST(KeywordMatcherEngines, EachListGetsItsEngine) {
  using E = CKeywordMatcher::EEngine;
  const bool shuffles = VectorLevelOfThisCpu() >= EVectorLevel::kSsse3;
  std::vector<std::string> pairs;
  for (char c = 'a'; c <= 'z'; ++c) pairs.push_back(std::string(1, c) + "q");
  struct {
    const char* what;
    std::vector<std::string> keywords;
    EVectorLevel level;
    E engine;
    bool shortEngine;  // keywords under four bytes on their own
  } const cases[] = {
      {"empty list", {}, EVectorLevel::kAvx2, E::kNone, false},
      {"only an empty keyword", {""}, EVectorLevel::kAvx2, E::kNone, false},
      {"short list", {"ab", "cde"}, EVectorLevel::kAvx2, shuffles ? E::kNibble : E::kNone, !shuffles},
      {"short list, plain code", {"ab", "cde"}, EVectorLevel::kScalar, E::kNone, true},
      {"long keywords", Many(100, "word"), EVectorLevel::kAvx2, E::kSampled, false},
      {"long keywords, plain code", Many(100, "word"), EVectorLevel::kScalar, E::kSampled, false},
      {"one short keyword among them", Append(Many(100, "word"), "ab"), EVectorLevel::kAvx2,
       E::kSampled, true},
      {"a short list of long keywords", Many(10, "a longer word "), EVectorLevel::kAvx2, E::kStride, false},
      {"the same, plain code", Many(10, "a longer word "), EVectorLevel::kScalar, E::kStride, false},
      {"a short list, one keyword too short to sample", Append(Many(10, "a longer word "), "word"),
       EVectorLevel::kAvx2, shuffles ? E::kNibble : E::kSampled, false},
      {"short keywords only", pairs, EVectorLevel::kAvx2, E::kNone, true},
      {"a few long among short ones", Append(pairs, "word"), EVectorLevel::kAvx2,
       shuffles ? E::kNibble : E::kSampled, true},
      {"too many to sample", Many(30000, "word"), EVectorLevel::kAvx2, E::kHash, false},
      {"too many to sample, and a short one", Append(Many(30000, "word"), "\xB6\xC4"),
       EVectorLevel::kAvx2, E::kHash, true},
  };
  for (const auto& c : cases) {
    CKeywordMatcher matcher;
    matcher.Build(ToArray(c.keywords), c.level);
    EXPECT_EQ(c.engine, matcher.Engine()) << c.what;
    EXPECT_EQ(c.shortEngine, matcher.HasShortEngine()) << c.what;
  }
}

TEST(KeywordMatcherDifferential, RebuildForgetsTheEarlierList) {
  CKeywordMatcher matcher;
  matcher.Build(ToArray({"abc", ""}));
  matcher.Build(ToArray({"xyz"}));
  EXPECT_EQ(-1, matcher.FindFirst("abc", 3));
  EXPECT_EQ(0, matcher.FindFirst("axyz", 4));
  matcher.Build(CStringArray());
  EXPECT_EQ(-1, matcher.FindFirst("axyz", 4));
}

// Every encoding the scan knows, on bytes that mean different things in
// each, with lists of every size class: the engines judge candidates by the
// rule they were built for.
TEST(KeywordMatcherDifferential, AgreesForEveryEncoding) {
  const CBoundaryRule rules[] = {CBoundaryRule::Gb18030(), CBoundaryRule::Utf8(),
                                 CBoundaryRule::Utf16Le(), CBoundaryRule::Utf16Be()};
  const unsigned char bytes[] = {0x81, 0xB0, 0xFE, 0x30, 0x39, 0xD8, 0xDC, 0x3D,
                                 0x00, 0x80, 0xBF, 0xC3, 0xE4, 'a', 'b', ' '};
  std::mt19937 random(65001);
  auto below = [&random](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  const size_t sizes[] = {1, 3, 8, 24, 25, 100, 300};
  int differences = 0;
  for (const CBoundaryRule& rule : rules) {
    for (int round = 0; round < 40; ++round) {
      for (size_t size : sizes) {
        std::vector<std::string> texts;
        for (int t = 0; t < 8; ++t) {
          std::string text;
          const size_t length = t == 0 ? 300 : below(80);
          for (size_t i = 0; i < length; ++i) text += static_cast<char>(bytes[below(sizeof bytes)]);
          texts.push_back(text);
        }
        std::vector<std::string> list;
        for (size_t i = 0; i < size; ++i) {
          const std::string& source = texts[below(texts.size())];
          if (below(4) != 0 && !source.empty()) {
            const size_t from = below(source.size());
            list.push_back(source.substr(from, 1 + below(std::min<size_t>(8, source.size() - from))));
          } else {
            std::string made;
            for (size_t n = 1 + below(6); n > 0; --n) made += static_cast<char>(bytes[below(sizeof bytes)]);
            list.push_back(made);
          }
        }
        differences += CountDifferences(list, texts, rule);
      }
    }
  }
  EXPECT_EQ(0, differences);
}

TEST(KeywordMatcher, LongestIsTheLongestKeywordThatCanBeReported) {
  CKeywordMatcher matcher;
  EXPECT_EQ(0u, matcher.Longest());
  matcher.Build(ToArray({"ab", "abcde", "x"}));
  EXPECT_EQ(5u, matcher.Longest());
  // Nothing after an empty keyword is ever reported.
  matcher.Build(ToArray({"ab", "", "abcde"}));
  EXPECT_EQ(2u, matcher.Longest());
}

}  // namespace
