// The compiled form of the keyword list. One pass over a text answers what a
// search for every keyword in list order would answer, whatever the list size.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "BoundaryRule.h"
#include "CString.h"
#include "VectorLevel.h"
#include "engines/HashEngine.h"
#include "engines/NibbleEngine.h"
#include "engines/SampledEngine.h"
#include "engines/ShortEngine.h"
#include "engines/StrideEngine.h"

class CKeywordMatcher {
 public:
  CKeywordMatcher();

  // Replaces what the matcher knows with this list, whose keywords may start
  // where `rule` says a character starts (by default the ANSI code page's).
  // Not safe against readers running at the same time: build before the list
  // is published. The engine is chosen for the list and this processor;
  // `highest` caps the vector code it may use, so that tests reach the
  // plainer engines on any machine.
  void Build(const CStringArray& keywords, EVectorLevel highest = EVectorLevel::kAvx2);
  void Build(const CStringArray& keywords, const CBoundaryRule& rule,
             EVectorLevel highest = EVectorLevel::kAvx2);

  // Lowest list index whose keyword occurs in text at a character boundary,
  // comparing bytes; -1 when none does. start: the walk at text[0], for a
  // text that goes on from an earlier one. An empty keyword is found in any
  // text that is not empty. Safe to call from many threads.
  int FindFirst(const char* text, size_t length, CWalkState start = CWalkState()) const;

  const CBoundaryRule& Rule() const { return m_rule; }
  // Bytes of the longest keyword that can be reported; 0 for none.
  size_t Longest() const { return m_longest; }

  enum class EEngine { kNone, kNibble, kSampled, kHash, kStride };
  // Which engine the last Build chose for the whole list, or for its keywords
  // of four bytes or more when the short ones have their own; tests check
  // they reach each one.
  EEngine Engine() const { return m_engine; }
  bool HasShortEngine() const { return m_hasShort; }

 private:
  // What Choose decided: the engine for entries, and the short engine for
  // shortEntries when they have their own.
  struct CPlan {
    EEngine engine = EEngine::kNone;
    std::vector<KeywordEntry> entries;
    std::vector<KeywordEntry> shortEntries;
    size_t shortest = 0;  // of entries, for the sampled and stride engines
    EVectorLevel level = EVectorLevel::kScalar;
  };
  // Fills the pool and the first empty keyword; returns each distinct keyword
  // before the first empty one once, at its lowest index, sorted by its
  // first four bytes.
  std::vector<KeywordEntry> Deduplicate(const CStringArray& keywords);
  static CPlan Choose(std::vector<KeywordEntry> entries, EVectorLevel level);
  void BuildChosen(const CPlan& plan);

  CBoundaryRule m_rule;
  size_t m_longest;
  int m_empty;        // first empty keyword, or -1
  int m_lowest;       // lowest index m_engine can report
  int m_lowestShort;  // lowest index m_short can report
  bool m_hasShort;
  std::string m_pool;
  EEngine m_engine;
  CNibbleEngine m_nibble;
  CHashEngine m_hash;
  CSampledEngine m_sampled;
  CShortEngine m_short;
  CStrideEngine m_stride;
};
