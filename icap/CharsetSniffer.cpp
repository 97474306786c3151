/*
 * Settles a page's charset by asking the header, the byte order mark, the meta tags and the
 * fallback in turn, stopping at the first that answers. Header and window text is lower-cased
 * before it is searched, so the labels found come back in lower case and plain comparisons are
 * enough.
 */
#include "CharsetSniffer.h"

#include <cctype>
#include <cstring>

namespace {

char LowerAscii(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool IsLabelChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.';
}

// The value after "charset" at pos in lower-case text: optional spaces, '=',
// optional spaces and quotes, then the label.
std::string ValueAfter(const std::string& text, size_t pos) {
  pos += std::strlen("charset");
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  // The word without '=' gives an empty string, which MetaCharset takes as a reason to look
  // further.
  if (pos >= text.size() || text[pos] != '=') return std::string();
  ++pos;
  while (pos < text.size() && (std::isspace(static_cast<unsigned char>(text[pos])) || text[pos] == '"' ||
                               text[pos] == '\'')) {
    ++pos;
  }
  // The label stops at the first character outside the label set, so a closing quote, ';' or '>'
  // ends it with or without an opening quote.
  size_t end = pos;
  while (end < text.size() && IsLabelChar(text[end])) ++end;
  return text.substr(pos, end - pos);
}

}  // namespace

std::string CCharsetSniffer::HeaderCharset(const char* contentType) {
  if (contentType == nullptr) return std::string();
  std::string lower;
  for (const char* p = contentType; *p != '\0'; ++p) lower += LowerAscii(*p);
  // Only a parameter counts: after the media type's first ';'.
  for (size_t pos = lower.find(';'); pos != std::string::npos; pos = lower.find(';', pos + 1)) {
    // After a trailing ';' name equals lower.size(); compare accepts that position and sees an
    // empty string.
    size_t name = pos + 1;
    while (name < lower.size() && std::isspace(static_cast<unsigned char>(lower[name]))) ++name;
    if (lower.compare(name, 7, "charset") == 0) return ValueAfter(lower, name);
  }
  return std::string();
}

std::string CCharsetSniffer::MetaCharset(const char* window, size_t length) {
  std::string lower(window, length);
  for (char& c : lower) c = LowerAscii(c);
  for (size_t meta = lower.find("<meta"); meta != std::string::npos; meta = lower.find("<meta", meta + 5)) {
    const size_t close = lower.find('>', meta);
    // A tag the window cuts off is searched up to the window's end.
    const size_t tagEnd = close == std::string::npos ? lower.size() : close;
    for (size_t at = lower.find("charset", meta); at != std::string::npos && at < tagEnd;
         at = lower.find("charset", at + 7)) {
      const std::string value = ValueAfter(lower, at);
      if (!value.empty()) return value;
    }
  }
  return std::string();
}

SCharsetChoice CCharsetSniffer::Sniff(const char* contentType, const char* window, size_t length) const {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(window);
  const bool bomLe = length >= 2 && b[0] == 0xFF && b[1] == 0xFE;
  const bool bomBe = length >= 2 && b[0] == 0xFE && b[1] == 0xFF;
  const bool bomUtf8 = length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF;

  const std::string header = HeaderCharset(contentType);
  if (!header.empty()) {
    ECharset charset = CharsetFromLabel(header);
    // "utf-16" leaves the byte order to the BOM.
    if (header == "utf-16" && bomBe) charset = ECharset::kUtf16Be;
    // A header label is final even when it maps to kOther: a page labelled koi8-r stays kOther
    // although it starts with a UTF-8 BOM.
    return {charset, header, "header"};
  }
  if (bomUtf8) return {ECharset::kUtf8, "utf-8", "bom"};
  // The BOM has to be tried before the meta tags: in UTF-16 a zero byte sits between the letters,
  // so a byte search for "<meta" finds nothing.
  if (bomLe) return {ECharset::kUtf16Le, "utf-16le", "bom"};
  if (bomBe) return {ECharset::kUtf16Be, "utf-16be", "bom"};
  const std::string meta = MetaCharset(window, length);
  if (!meta.empty()) return {CharsetFromLabel(meta), meta, "meta"};
  return {m_fallback, CharsetName(m_fallback), "default"};
}
