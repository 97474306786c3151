// The matcher's engines as rows of one table, and the one chooser that goes
// over them. A row holds an engine's kind, the lowest vector level it runs
// at, the part of the list it takes, whether it suits a list of that part's
// shape, and its build and scan entry points. The chooser takes the first
// row, in table order, that runs at the level and suits the whole list;
// failing that, the list is split by length, and each part takes the first
// row for it that runs and suits it. Adding an engine is one row (in
// EngineTable.cpp, with its kind here) and its files in engines/, whose type
// has the members EngineInput.h lists.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "KeywordEntry.h"
#include "MatchScan.h"
#include "VectorLevel.h"
#include "engines/EngineInput.h"
// The table's engines, whose limits its rows' predicates read.
#include "engines/HashEngine.h"
#include "engines/NibbleEngine.h"
#include "engines/SampledEngine.h"
#include "engines/ShortEngine.h"
#include "engines/StrideEngine.h"

enum class EEngine { kNone, kNibble, kSampled, kHash, kStride, kShort };

class CEngineTable {
 public:
  // What a row's engine takes: the whole list, or, once no row takes it
  // whole, its keywords of four bytes or more, or those under four bytes,
  // which would hold the other engines to one position at a time.
  enum class EPart { kWhole, kLong, kShort };
  static EPart PartOf(const KeywordEntry& e) { return e.length < 4 ? EPart::kShort : EPart::kLong; }

  // An engine a row built; only that row's scan knows its type.
  using Built = std::shared_ptr<const void>;

  struct CRow {
    EEngine kind;
    EVectorLevel lowest;
    EPart part;
    // For its part of the list: how many distinct keywords, the shortest's bytes.
    bool (*suits)(size_t keywords, size_t shortest);
    Built (*build)(const CEngineInput& input);
    void (*scan)(const void* engine, CMatchScan& scan);
  };

  // The rows, in the order the chooser tries them.
  struct CRows {
    const CRow* first;
    const CRow* last;
    const CRow* begin() const { return first; }
    const CRow* end() const { return last; }
  };
  static CRows Rows();

  // One part's row and its keywords, in the order the list had them.
  struct CPick {
    const CRow* row = nullptr;  // none: the part has no keywords
    std::vector<KeywordEntry> entries;
    size_t shortest = 0;
  };
  // main: for the whole list, or for its long keywords; shorts: for its
  // short ones when the list is split.
  struct CChoice {
    CPick main, shorts;
  };
  // entries: the deduplicated list, sorted by the first four bytes, then by
  // index. level: the best the engines may use.
  static CChoice Choose(std::vector<KeywordEntry> entries, EVectorLevel level);
};
