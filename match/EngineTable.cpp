#include "EngineTable.h"

#include <algorithm>
#include <new>

namespace {

using EPart = CEngineTable::EPart;

// Aligned as its type asks (its masks for 16-byte loads), which the heap of
// 32-bit Windows, aligning to eight bytes, would not do by itself.
template <class Engine>
CEngineTable::Built BuildEngine(const CEngineInput& input) {
  void* memory = ::operator new(sizeof(Engine), std::align_val_t(alignof(Engine)));
  std::shared_ptr<Engine> engine(new (memory) Engine(), [](Engine* e) {
    e->~Engine();
    ::operator delete(e, std::align_val_t(alignof(Engine)));
  });
  engine->Build(input);
  return engine;
}

template <class Engine>
void ScanEngine(const void* engine, CMatchScan& scan) {
  static_cast<const Engine*>(engine)->Scan(scan);
}

template <class Engine>
constexpr CEngineTable::CRow Row(EEngine kind, EVectorLevel lowest, EPart part) {
  return {kind, lowest, part, &Engine::Suits, &BuildEngine<Engine>, &ScanEngine<Engine>};
}

constexpr CEngineTable::CRow kRows[] = {
    // A short list of long keywords is sampled, whatever the processor.
    Row<CStrideEngine>(EEngine::kStride, EVectorLevel::kScalar, EPart::kWhole),
    // Another short list goes to the nibble masks whole, whatever its lengths.
    Row<CNibbleEngine>(EEngine::kNibble, EVectorLevel::kSsse3, EPart::kWhole),
    // Any other list is split. Its keywords of four bytes or more: a few to
    // the nibble masks, a mid-size list sampled, a longer one hashed.
    Row<CNibbleEngine>(EEngine::kNibble, EVectorLevel::kSsse3, EPart::kLong),
    Row<CSampledEngine>(EEngine::kSampled, EVectorLevel::kScalar, EPart::kLong),
    Row<CHashEngine>(EEngine::kHash, EVectorLevel::kScalar, EPart::kLong),
    // Its shorter ones get their own engine. Each part of a split list ends
    // with a row that takes any list of it in plain code, so that no keyword
    // goes without an engine.
    Row<CShortEngine>(EEngine::kShort, EVectorLevel::kScalar, EPart::kShort),
};

// The first row for the part that runs at level and suits entries, with
// them; none for no entries.
CEngineTable::CPick Pick(EPart part, std::vector<KeywordEntry>& entries, EVectorLevel level) {
  CEngineTable::CPick pick;
  if (entries.empty()) return pick;
  pick.shortest = SIZE_MAX;
  for (const KeywordEntry& e : entries) pick.shortest = std::min<size_t>(pick.shortest, e.length);
  for (const CEngineTable::CRow& row : kRows) {
    if (row.part == part && LevelRuns(level, row.lowest) && row.suits(entries.size(), pick.shortest)) {
      pick.row = &row;
      pick.entries = std::move(entries);
      break;
    }
  }
  return pick;
}

}  // namespace

CEngineTable::CRows CEngineTable::Rows() { return {std::begin(kRows), std::end(kRows)}; }

CEngineTable::CChoice CEngineTable::Choose(std::vector<KeywordEntry> entries, EVectorLevel level) {
  CChoice choice;
  choice.main = Pick(EPart::kWhole, entries, level);
  if (choice.main.row != nullptr || entries.empty()) return choice;
  std::vector<KeywordEntry> longs, shorts;
  for (const KeywordEntry& e : entries) (PartOf(e) == EPart::kShort ? shorts : longs).push_back(e);
  choice.main = Pick(EPart::kLong, longs, level);
  choice.shorts = Pick(EPart::kShort, shorts, level);
  return choice;
}
