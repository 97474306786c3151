/*
 * Takes text from UTF-8 to UTF-16 units, tests whether those units survive reading, and encodes
 * them as Jet 4 bytes. The three functions share no state, and AppendJetText does not repeat
 * JetTextProblem's test. It tries the compressed form first and falls back to plain two-byte
 * units.
 */
#include "JetText.h"

bool Utf8ToUtf16(const std::string& utf8, std::u16string& out, std::string* why) {
  out.clear();
  // Enough for any input, as no sequence gives more units than it has bytes: four bytes become two
  // units. On failure out keeps what was decoded before the bad sequence.
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t n = utf8.size();
  for (size_t i = 0; i < n;) {
    unsigned c = s[i];
    unsigned cp;
    size_t len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      cp = c & 0x1F;
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      cp = c & 0x0F;
      len = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      cp = c & 0x07;
      len = 4;
    } else {
      if (why) *why = "invalid UTF-8 byte at offset " + std::to_string(i);
      return false;
    }
    if (i + len > n) {
      if (why) *why = "truncated UTF-8 sequence at offset " + std::to_string(i);
      return false;
    }
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) {
        if (why) *why = "invalid UTF-8 sequence at offset " + std::to_string(i);
        return false;
      }
      // For E4 B8 AD, cp goes from 4 to 0x138 to 0x4E2D.
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Lead bytes alone let these through: E0 80 80 is an overlong zero, ED A0 80 gives the
    // surrogate D800, and F4 90 80 80 gives 0x110000.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      if (why) *why = "invalid UTF-8 sequence at offset " + std::to_string(i);
      return false;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return true;
}

const char* JetTextProblem(const std::u16string& text) {
  for (char16_t u : text) {
    if (u == 0) return "contains U+0000, which ends the strings mdbtools returns";
    if (u >= 0xD800 && u <= 0xDFFF) return "contains a character beyond U+FFFF, which mdbtools reads as '?'";
  }
  return nullptr;
}

namespace {

// A unit whose low byte is 0 would read as a mode toggle inside the
// compressed form (U+0100, U+4E00 and the like).
bool Compressible(const std::u16string& text) {
  for (char16_t u : text)
    if ((u & 0xFF) == 0) return false;
  return true;
}

bool OneByte(char16_t u) { return u < 0x100; }

void AppendCompressed(const std::u16string& text, std::vector<uint8_t>& out) {
  out.push_back(0xFF);
  out.push_back(0xFE);
  bool oneByteMode = true;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    if (OneByte(u) != oneByteMode) {
      // Leave two-byte mode only for a run long enough to pay for the toggles.
      bool worth = true;
      if (!oneByteMode) {
        size_t run = 0;
        while (i + run < text.size() && OneByte(text[i + run])) ++run;
        // In the middle of a text, three characters cost 5 bytes with both toggles against 6
        // without, while two cost 4 either way. A run that reaches the end needs no toggle back,
        // so any length is accepted.
        worth = run >= 3 || i + run == text.size();
      }
      if (worth || oneByteMode) {
        out.push_back(0x00);
        oneByteMode = !oneByteMode;
      }
    }
    if (oneByteMode) {
      out.push_back(static_cast<uint8_t>(u));
    } else {
      out.push_back(static_cast<uint8_t>(u & 0xFF));
      out.push_back(static_cast<uint8_t>(u >> 8));
    }
  }
}

}  // namespace

bool AppendJetText(const std::u16string& text, bool mayCompress, std::vector<uint8_t>& out) {
  bool leadingMark = !text.empty() && text[0] == 0xFEFF;
  if ((mayCompress || leadingMark) && Compressible(text)) {
    size_t start = out.size();
    AppendCompressed(text, out);
    // "abc" takes 5 bytes against 6 and stays compressed; "ab" takes 4 against 4, so it is cut
    // back to start and stored plain. Bytes already in out before the call are kept.
    if (leadingMark || out.size() - start < text.size() * 2) return true;
    out.resize(start);
  } else if (leadingMark) {
    return false;
  }
  for (char16_t u : text) {
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  }
  return true;
}
