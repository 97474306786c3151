// The compiled form of the keyword list. One pass over a text answers what a
// search for every keyword in list order would answer, whatever the list size.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "BoundaryRule.h"
#include "CString.h"
#include "EngineTable.h"
#include "VectorLevel.h"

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

  using EEngine = ::EEngine;
  // Which engine the last Build chose for the whole list, or for its keywords
  // of four bytes or more when the short ones have their own; tests check
  // they reach each one.
  EEngine Engine() const { return m_main.row != nullptr ? m_main.row->kind : EEngine::kNone; }
  bool HasShortEngine() const { return m_short.row != nullptr; }

 private:
  // One part of the list, its engine built by its row of the table.
  struct CBuiltPart {
    const CEngineTable::CRow* row = nullptr;  // none: no engine
    CEngineTable::Built engine;
    int lowest = kNoKeyword;  // the lowest index the engine can report
  };
  // Fills the pool and the first empty keyword; returns each distinct keyword
  // before the first empty one once, at its lowest index, sorted by its
  // first four bytes.
  std::vector<KeywordEntry> Deduplicate(const CStringArray& keywords);
  CBuiltPart BuildPart(const CEngineTable::CPick& pick, EVectorLevel level) const;
  // The part's scan of the text, with best the index to beat; the new best.
  int ScanPart(const CBuiltPart& part, const unsigned char* text, size_t length,
               CWalkState start, int best) const;

  CBoundaryRule m_rule;
  size_t m_longest;
  int m_empty;  // first empty keyword, or -1
  std::string m_pool;
  CBuiltPart m_main;
  CBuiltPart m_short;  // the short keywords, scanned first, when the list is split
};
