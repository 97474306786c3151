#include "JetText.h"

#include "JetFormat.h"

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
  out.insert(out.end(), kJetCompressedText, kJetCompressedText + 2);
  bool oneByteMode = true;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    if (OneByte(u) != oneByteMode) {
      // Leave two-byte mode only for a run long enough to pay for the toggles.
      bool worth = true;
      if (!oneByteMode) {
        size_t run = 0;
        while (i + run < text.size() && OneByte(text[i + run])) ++run;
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
    // "abc" takes 5 bytes against 6 and stays compressed; "ab" takes 4 either way, so it is cut
    // back to start and stored plain. Bytes that out held before are kept.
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

void DecodeJetText(const uint8_t* p, size_t size, std::u16string& out) {
  out.clear();
  if (size >= 2 && p[0] == kJetCompressedText[0] && p[1] == kJetCompressedText[1]) {
    bool compressed = true;
    size_t i = 2;
    while (i < size) {
      if (p[i] == 0x00) {
        compressed = !compressed;
        ++i;
      } else if (compressed) {
        out.push_back(p[i++]);
      } else {
        if (i + 1 >= size) break;
        out.push_back(static_cast<char16_t>(p[i] | p[i + 1] << 8));
        i += 2;
      }
    }
  } else {
    out.reserve(size / 2);
    for (size_t i = 0; i + 1 < size; i += 2) out.push_back(static_cast<char16_t>(p[i] | p[i + 1] << 8));
  }
}
