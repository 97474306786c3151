// The chooser's table: every keyword of a list gets an engine that runs at
// the level asked for, and every row is one that some list reaches.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "EngineTable.h"

namespace {

using EPart = CEngineTable::EPart;

// The levels this machine runs, plainest first.
std::vector<EVectorLevel> Levels() {
  std::vector<EVectorLevel> levels;
  for (EVectorLevel l : {EVectorLevel::kScalar, EVectorLevel::kSsse3, EVectorLevel::kAvx2}) {
    if (LevelRuns(VectorLevelOfThisCpu(), l)) levels.push_back(l);
  }
  return levels;
}

// A list of keywords of these lengths, as the deduplication hands it on
// (the chooser reads lengths and order only).
std::vector<KeywordEntry> Entries(const std::vector<uint32_t>& lengths) {
  std::vector<KeywordEntry> entries;
  uint32_t offset = 0;
  for (size_t i = 0; i < lengths.size(); ++i) {
    entries.push_back({static_cast<int32_t>(i), offset, lengths[i]});
    offset += lengths[i];
  }
  return entries;
}

std::vector<uint32_t> Lengths(size_t count, uint32_t length) { return std::vector<uint32_t>(count, length); }

std::vector<uint32_t> With(std::vector<uint32_t> lengths, size_t count, uint32_t length) {
  lengths.insert(lengths.end(), count, length);
  return lengths;
}

bool SameEntries(const std::vector<KeywordEntry>& a, const std::vector<KeywordEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].index != b[i].index || a[i].offset != b[i].offset || a[i].length != b[i].length) return false;
  }
  return true;
}

TEST(EngineTable, EachPartSplitOffEndsWithARowForAnyListInPlainCode) {
  for (EPart part : {EPart::kLong, EPart::kShort}) {
    bool found = false;
    for (const CEngineTable::CRow& row : CEngineTable::Rows()) {
      if (row.part != part || row.lowest != EVectorLevel::kScalar) continue;
      bool any = true;
      for (size_t keywords : {size_t(1), size_t(25), size_t(100000), size_t(10000000)}) {
        for (size_t shortest : {size_t(1), size_t(3), size_t(4), size_t(100)}) any = any && row.suits(keywords, shortest);
      }
      found = found || any;
    }
    EXPECT_TRUE(found) << static_cast<int>(part);
  }
}

// Whatever the list, each of its keywords goes to exactly one engine, in the
// order the list had them, through a row of the part that takes it and that
// runs at the level.
TEST(EngineTable, EveryKeywordGetsOneEngineThatRunsAtTheLevel) {
  std::mt19937 random(4);
  for (int round = 0; round < 400; ++round) {
    std::vector<uint32_t> lengths;
    const size_t count = round % 50 == 0 ? 30000 : std::uniform_int_distribution<size_t>(0, 60)(random);
    const uint32_t most = std::uniform_int_distribution<uint32_t>(1, 20)(random);
    for (size_t i = 0; i < count; ++i) lengths.push_back(std::uniform_int_distribution<uint32_t>(1, most)(random));
    const std::vector<KeywordEntry> entries = Entries(lengths);
    for (EVectorLevel level : Levels()) {
      const CEngineTable::CChoice choice = CEngineTable::Choose(entries, level);
      std::vector<KeywordEntry> longs, shorts;
      for (const KeywordEntry& e : entries) (CEngineTable::PartOf(e) == EPart::kShort ? shorts : longs).push_back(e);
      if (entries.empty()) {
        EXPECT_EQ(nullptr, choice.main.row);
        EXPECT_EQ(nullptr, choice.shorts.row);
        continue;
      }
      ASSERT_TRUE(choice.main.row != nullptr || choice.shorts.row != nullptr);
      for (const CEngineTable::CPick* pick : {&choice.main, &choice.shorts}) {
        if (pick->row == nullptr) {
          EXPECT_TRUE(pick->entries.empty());
          continue;
        }
        EXPECT_TRUE(LevelRuns(level, pick->row->lowest));
        EXPECT_TRUE(pick->row->suits(pick->entries.size(), pick->shortest));
      }
      if (choice.main.row != nullptr && choice.main.row->part == EPart::kWhole) {
        EXPECT_TRUE(SameEntries(entries, choice.main.entries));
        EXPECT_EQ(nullptr, choice.shorts.row);
      } else {
        EXPECT_TRUE(SameEntries(longs, choice.main.entries));
        EXPECT_TRUE(SameEntries(shorts, choice.shorts.entries));
        EXPECT_EQ(longs.empty(), choice.main.row == nullptr);
        EXPECT_EQ(shorts.empty(), choice.shorts.row == nullptr);
        if (choice.main.row != nullptr) {
          EXPECT_EQ(EPart::kLong, choice.main.row->part);
        }
        if (choice.shorts.row != nullptr) {
          EXPECT_EQ(EPart::kShort, choice.shorts.row->part);
        }
      }
    }
  }
}

// Every row is chosen for some list at every level this machine runs from
// its lowest on: the matcher's differential tests, which run their lists at
// each of those levels, rely on it to reach every engine's code for each.
TEST(EngineTable, EveryRowIsChosenAtEveryLevelItRunsAt) {
  const std::vector<std::vector<uint32_t>> shapes = {
      Lengths(10, 12),                                          // a short list of long keywords
      Lengths(10, 5),                                           // a short list
      With(Lengths(100, 2), 10, 5),                             // a few long among short ones
      Lengths(100, 6),                                          // long keywords
      With(Lengths(100, 6), 1, 2),                              // and a short one
      Lengths(CSampledEngine::kMaxKeywords + 1, 6),             // too many to sample
      Lengths(100, 2),                                          // short keywords only
  };
  for (EVectorLevel level : Levels()) {
    std::set<const CEngineTable::CRow*> chosen;
    for (const std::vector<uint32_t>& shape : shapes) {
      const CEngineTable::CChoice choice = CEngineTable::Choose(Entries(shape), level);
      chosen.insert(choice.main.row);
      chosen.insert(choice.shorts.row);
    }
    for (const CEngineTable::CRow& row : CEngineTable::Rows()) {
      if (!LevelRuns(level, row.lowest)) continue;
      EXPECT_EQ(1u, chosen.count(&row)) << "row of kind " << static_cast<int>(row.kind) << ", part "
                                        << static_cast<int>(row.part) << ", at level "
                                        << static_cast<int>(level);
    }
  }
}

}  // namespace
