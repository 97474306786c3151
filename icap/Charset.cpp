/*
 * Maps the charset labels pages carry onto the few encodings that are scanned, and re-encodes GBK
 * text into each of them. GBK and GB18030 take the bytes unchanged; the others go through UTF-8,
 * and both UTF-16 orders are then built from that UTF-8 one character at a time.
 */
#include "Charset.h"

#include <cctype>

#include "CodePage.h"

namespace {

std::string Lower(const std::string& text) {
  std::string lower;
  lower.reserve(text.size());
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Writes the two bytes one by one, so the result does not depend on the host's byte order: 0x4E2D
// gives 2D 4E little-endian and 4E 2D big-endian.
void PutUnit16(std::string& out, unsigned unit, bool bigEndian) {
  const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
  out += bigEndian ? hi : lo;
  out += bigEndian ? lo : hi;
}

// Valid UTF-8 (as the code-page conversion gives) to UTF-16 in either order.
bool Utf8ToUtf16(const std::string& utf8, bool bigEndian, std::string& out) {
  out.clear();
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the sequence length; 0 marks a continuation byte (0x80 to 0xBF), which
    // cannot start a character.
    const size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > utf8.size()) return false;
    // The mask drops the length bits of the lead byte. For E4 B8 AD it is 0x0F, leaving 4; the
    // next bytes make that 0x138, then 0x4E2D.
    unsigned code = length == 1 ? b : b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    if (code >= 0x10000) {
      // Beyond 16 bits a surrogate pair is needed: 0x20000 becomes 0x10000 here, then D840 and
      // DC00.
      code -= 0x10000;
      PutUnit16(out, 0xD800 | (code >> 10), bigEndian);
      PutUnit16(out, 0xDC00 | (code & 0x3FF), bigEndian);
    } else {
      PutUnit16(out, code, bigEndian);
    }
  }
  return true;
}

}  // namespace

ECharset CharsetFromLabel(const std::string& label) {
  const std::string name = Lower(label);
  if (name == "gb2312" || name == "gbk" || name == "cp936" || name == "x-gbk" || name == "gb_2312-80" ||
      name == "euc-cn" || name == "csgb2312" || name == "windows-936" || name == "us-ascii" || name == "ascii") {
    return ECharset::kGbk;
  }
  if (name == "gb18030") return ECharset::kGb18030;
  if (name == "utf-8" || name == "utf8") return ECharset::kUtf8;
  if (name == "utf-16le" || name == "utf-16") return ECharset::kUtf16Le;
  if (name == "utf-16be") return ECharset::kUtf16Be;
  return ECharset::kOther;
}

const char* CharsetName(ECharset charset) {
  switch (charset) {
    case ECharset::kGbk: return "GBK";
    case ECharset::kGb18030: return "GB18030";
    case ECharset::kUtf8: return "UTF-8";
    case ECharset::kUtf16Le: return "UTF-16LE";
    case ECharset::kUtf16Be: return "UTF-16BE";
    case ECharset::kOther: break;
  }
  return "other";
}

bool ConvertFromAnsi(ECharset charset, const std::string& ansi, std::string& out) {
  switch (charset) {
    case ECharset::kGbk:
    case ECharset::kGb18030:
      out = ansi;
      return true;
    case ECharset::kUtf8:
    case ECharset::kUtf16Le:
    case ECharset::kUtf16Be: {
      const std::string utf8 = AnsiToUtf8(ansi);
      // Empty output from non-empty input counts as a failed conversion; empty input succeeds with
      // empty output.
      if (utf8.empty() && !ansi.empty()) return false;
      if (charset == ECharset::kUtf8) {
        out = utf8;
        return true;
      }
      return Utf8ToUtf16(utf8, charset == ECharset::kUtf16Be, out);
    }
    case ECharset::kOther: break;
  }
  return false;
}
