// The page charsets the service knows how to scan, and the conversions that
// put the keyword list and the block page into each of them.
#pragma once

#include <string>

enum class ECharset {
  kGbk,      // GB2312, GBK, CP936 and plain ASCII: scanned as the COM filter scans
  kGb18030,  // GBK plus four-byte sequences
  kUtf8,
  kUtf16Le,
  kUtf16Be,
  kOther,  // passed unscanned, and logged
};

// The charset a label names (case-insensitive, as HTTP and HTML write them);
// kOther for a label the service does not scan. "utf-16" alone means
// little-endian: a BOM, when there is one, is looked at by the caller.
ECharset CharsetFromLabel(const std::string& label);
const char* CharsetName(ECharset charset);

// Text of the ANSI code page (GBK) re-encoded in charset. GBK and GB18030
// take the bytes as they are. False when a character cannot be converted.
bool ConvertFromAnsi(ECharset charset, const std::string& ansi, std::string& out);

// Bytes of a code unit in charset: 2 for UTF-16, else 1.
inline size_t CodeUnitSize(ECharset charset) {
  return charset == ECharset::kUtf16Le || charset == ECharset::kUtf16Be ? 2 : 1;
}
