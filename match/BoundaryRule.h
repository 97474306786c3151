// Where characters start in the bytes of one encoding: the one place that
// knows, for the matcher, which positions a keyword may start at, and for the
// chunk scan, how the walk carries from one chunk into the next.
//
// A boundary depends only on the bytes before it and on the byte itself (for
// UTF-16LE, also on the byte after it), so a walk that has seen a text up to
// a position answers for that position whatever reads the text came in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "WalkState.h"

class CBoundaryRule {
 public:
  enum class EEncoding {
    kLeadBytes,  // a double-byte code page: a lead byte and the byte after it are one character
    kGb18030,    // and four-byte sequences: a lead, 0x30-0x39, 0x81-0xFE, 0x30-0x39
    kUtf8,       // every byte that is not 10xxxxxx starts a character
    kUtf16Le,    // even offsets, but not a low surrogate after a high one
    kUtf16Be,
  };

  // The process's ANSI code page by its lead bytes (GBK: 0x81 to 0xFE).
  static CBoundaryRule AnsiCodePage();
  // GB18030: lead bytes 0x81 to 0xFE; a lead followed by 0x30 to 0x39 opens a
  // four-byte sequence. The second byte alone decides the length, so that
  // malformed text is still walked one way.
  static CBoundaryRule Gb18030();
  static CBoundaryRule Utf8();
  static CBoundaryRule Utf16Le();
  static CBoundaryRule Utf16Be();

  EEncoding Encoding() const { return m_encoding; }

  // Whether the byte at p starts a character when the walk stands at `state`
  // before it. rest: the bytes from p on that are known, at least 1; a
  // UTF-16LE unit cut off by the end of the known bytes is no low surrogate.
  bool Starts(const CWalkState& state, const unsigned char* p, size_t rest) const {
    switch (m_encoding) {
      case EEncoding::kLeadBytes:
      case EEncoding::kGb18030:
        return state.pending == 0;
      case EEncoding::kUtf8:
        return (p[0] & 0xC0) != 0x80;
      case EEncoding::kUtf16Le:
        return state.pending == 0 && !(state.afterHighSurrogate && rest > 1 && IsLowHigh(p[1]));
      case EEncoding::kUtf16Be:
        return state.pending == 0 && !(state.afterHighSurrogate && IsLowHigh(p[0]));
    }
    return true;
  }

  // The walk after the byte b.
  CWalkState Next(CWalkState state, unsigned char b) const {
    switch (m_encoding) {
      case EEncoding::kLeadBytes:
        state.pending = state.pending != 0 ? 0 : (m_lead[b] ? 1 : 0);
        break;
      case EEncoding::kGb18030:
        if (state.secondDecides) {
          state.secondDecides = false;
          state.pending = (b >= 0x30 && b <= 0x39) ? 2 : 0;
        } else if (state.pending != 0) {
          --state.pending;
        } else if (b >= 0x81 && b <= 0xFE) {
          state.pending = 1;
          state.secondDecides = true;
        }
        break;
      case EEncoding::kUtf8:
        break;
      case EEncoding::kUtf16Le:
        if (state.pending != 0) state.afterHighSurrogate = IsHighHigh(b);  // the unit's high byte
        state.pending ^= 1;
        break;
      case EEncoding::kUtf16Be:
        if (state.pending == 0) state.afterHighSurrogate = IsHighHigh(b);
        state.pending ^= 1;
        break;
    }
    return state;
  }

  // The walk at text + to when it stands at `state` at text + from (from <=
  // to). Reads only text[from, to), and of those as few as it can.
  CWalkState Walk(const unsigned char* text, size_t from, size_t to, CWalkState state) const {
    if (to <= from) return state;
    switch (m_encoding) {
      case EEncoding::kLeadBytes: {
        // Walk back over lead bytes: the byte after any other byte starts a
        // character, whether it stood alone or ended a pair. Reaching `from`,
        // the state there says where the first character starts.
        size_t q = to;
        while (q > from && m_lead[text[q - 1]]) --q;
        const size_t start = q > from ? q : from + state.pending;
        CWalkState at;
        at.pending = static_cast<uint8_t>((to - start) & 1);
        return at;
      }
      case EEncoding::kUtf8:
        return state;
      case EEncoding::kUtf16Le:
      case EEncoding::kUtf16Be: {
        // Whole units in between change nothing but what the last of them was.
        const size_t skip = to - from > 4 ? (to - from - 3) & ~size_t(1) : 0;
        for (size_t i = from + skip; i < to; ++i) state = Next(state, text[i]);
        return state;
      }
      case EEncoding::kGb18030:
        break;
    }
    for (size_t i = from; i < to; ++i) state = Next(state, text[i]);
    return state;
  }

 private:
  explicit CBoundaryRule(EEncoding encoding);

  // By the high byte of a UTF-16 code unit.
  static bool IsHighHigh(unsigned char b) { return (b & 0xFC) == 0xD8; }
  static bool IsLowHigh(unsigned char b) { return (b & 0xFC) == 0xDC; }

  EEncoding m_encoding;
  bool m_lead[256];
};
