// Where the character walk of a text stands before one of its bytes: what a
// scan carries from one chunk of a page to the next, so that characters keep
// their boundaries whatever the reads cut. A default state is the start of a
// text. What the fields mean for each encoding is CBoundaryRule's business.
#pragma once

#include <cstdint>

struct CWalkState {
  // Bytes of a character begun before this one that are still to come.
  uint8_t pending = 0;
  // GB18030: the byte after a lead decides between two and four bytes.
  bool secondDecides = false;
  // UTF-16: the last whole code unit was a high surrogate.
  bool afterHighSurrogate = false;

  friend bool operator==(const CWalkState& a, const CWalkState& b) {
    return a.pending == b.pending && a.secondDecides == b.secondDecides &&
           a.afterHighSurrogate == b.afterHighSurrogate;
  }
  friend bool operator!=(const CWalkState& a, const CWalkState& b) { return !(a == b); }
};
