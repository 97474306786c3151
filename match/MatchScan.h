// One scan of one text: the best list index so far and the character
// boundary walk that judges candidate matches.
#pragma once

#include <cstddef>

#include "BoundaryRule.h"
#include "KeywordEntry.h"

class CMatchScan {
 public:
  // rule: where characters start; start: the walk at the text's first byte.
  // best: the index to beat (an empty keyword's, or kNoKeyword). floor: the
  // lowest index any engine can report; once best reaches it, nothing can
  // improve.
  CMatchScan(const CBoundaryRule& rule, CWalkState start, const char* pool,
             const unsigned char* text, size_t length, int best, int floor)
      : text(text), length(length), pool(pool), best(best), m_rule(rule), m_floor(floor),
        m_start(start), m_state(start) {}

  // Whether pos starts a character. Positions never go back during a scan
  // unless Before says so, so the walk goes on from the last position asked
  // about.
  bool AtBoundary(size_t pos) {
    m_state = m_rule.Walk(text, m_walked, pos, m_state);
    m_walked = pos;
    return m_rule.Starts(m_state, text + pos, length - pos);
  }

  // The next position asked about is pos, maybe one before the last: the
  // walk starts again from the text's start if so. For a gate on the
  // keywords' ends, whose starts come in no order.
  void Before(size_t pos) {
    if (pos < m_walked) {
      m_state = m_start;
      m_walked = 0;
    }
  }

  void Offer(int index, size_t pos) {
    if (index < best && AtBoundary(pos)) best = index;
  }

  bool Done() const { return best <= m_floor; }

  const unsigned char* const text;
  const size_t length;
  const char* const pool;  // the keywords' bytes
  int best;

 private:
  const CBoundaryRule& m_rule;
  const int m_floor;
  const CWalkState m_start;
  CWalkState m_state;  // the walk at m_walked
  size_t m_walked = 0;
};
