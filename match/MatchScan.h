// One scan of one text: the best list index so far and the character
// boundary walk that judges candidate matches.
#pragma once

#include <cstddef>

#include "KeywordEntry.h"

class CMatchScan {
 public:
  // lead: the ANSI code page's lead bytes. best: the index to beat (an empty
  // keyword's, or kNoKeyword). floor: the lowest index any engine can report;
  // once best reaches it, nothing can improve.
  CMatchScan(const bool* lead, const char* pool, const unsigned char* text, size_t length,
             int best, int floor)
      : text(text), length(length), pool(pool), best(best), m_lead(lead), m_floor(floor) {}

  // Whether pos starts a character. Positions never go back during a scan, so
  // the walk back stops at the last position already known to be a boundary,
  // or earlier at a byte that is no lead byte: the byte after it always starts
  // a character, whether it stood alone or ended a pair.
  bool AtBoundary(size_t pos) {
    size_t q = pos;
    while (q > m_known && m_lead[text[q - 1]]) --q;
    const bool boundary = ((pos - q) & 1) == 0;
    m_known = boundary ? pos : pos - 1;
    return boundary;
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
  const bool* m_lead;
  const int m_floor;
  size_t m_known = 0;
};
