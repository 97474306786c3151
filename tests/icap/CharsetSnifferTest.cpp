/*
 * Runs CCharsetSniffer over a table of Content-Type headers and page beginnings and compares both
 * the charset it picks and the source it names for the pick. Rows set the sources against each
 * other or leave some out, so the order header, BOM, meta tag, default shows in the results. One
 * const sniffer serves the whole table.
 */
#include <gtest/gtest.h>

#include <string>

#include "CharsetSniffer.h"

namespace {

// One header and page start with the answer due; about is printed when the row fails.
struct SniffCase {
  const char* about;
  const char* contentType;  // null: no header
  std::string window;
  ECharset charset;
  const char* source;
};

// GBK is the sniffer's default in the test below, so a row that expects GBK from the default
// proves by its source, not its charset, that nothing else matched.
const SniffCase kCases[] = {
    {"the header's parameter", "text/html; charset=GBK", "<meta charset=utf-8>", ECharset::kGbk, "header"},
    {"the header wins over a BOM", "text/html;charset=\"utf-8\"", "\xFF\xFE<\0h\0", ECharset::kUtf8, "header"},
    {"header utf-16 takes its order from the BOM", "text/html; charset=utf-16", "\xFE\xFF\0<", ECharset::kUtf16Be,
     "header"},
    {"header utf-16 without a BOM is little-endian", "text/html; charset=UTF-16", "<\0", ECharset::kUtf16Le,
     "header"},
    {"a charset the service does not scan", "text/html; charset=iso-8859-1", "", ECharset::kOther, "header"},
    {"charset in the media type is no parameter", "text/charset=utf-8", "", ECharset::kGbk, "default"},
    {"UTF-8 BOM", "text/html", "\xEF\xBB\xBF<html>", ECharset::kUtf8, "bom"},
    {"UTF-16LE BOM", nullptr, std::string("\xFF\xFE<\0", 4), ECharset::kUtf16Le, "bom"},
    {"UTF-16BE BOM", nullptr, std::string("\xFE\xFF\0<", 4), ECharset::kUtf16Be, "bom"},
    {"the BOM wins over meta", nullptr, "\xEF\xBB\xBF<meta charset=gbk>", ECharset::kUtf8, "bom"},
    {"meta charset", "text/html", "<html><head><META CharSet = 'UTF-8' /></head>", ECharset::kUtf8, "meta"},
    {"meta http-equiv", "text/html",
     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">", ECharset::kGbk, "meta"},
    {"meta GB18030", nullptr, "<meta charset=\"gb18030\">", ECharset::kGb18030, "meta"},
    {"charset outside a meta tag is text", nullptr, "<p>charset=utf-8</p><meta name=x>", ECharset::kGbk,
     "default"},
    {"nothing names it", "text/html", "<html>plain</html>", ECharset::kGbk, "default"},
};

TEST(CharsetSniffer, ChoosesHeaderThenBomThenMetaThenDefault) {
  const CCharsetSniffer sniffer(ECharset::kGbk);
  for (const SniffCase& c : kCases) {
    const SCharsetChoice choice = sniffer.Sniff(c.contentType, c.window.data(), c.window.size());
    EXPECT_EQ(c.charset, choice.charset) << c.about;
    EXPECT_STREQ(c.source, choice.source) << c.about;
  }
}

TEST(CharsetSniffer, KeepsTheLabelForTheLog) {
  const CCharsetSniffer sniffer(ECharset::kUtf8);
  // The header's label is reported in lower case, Windows-1252 as windows-1252, while the
  // default's name keeps its capitals.
  EXPECT_EQ("windows-1252", sniffer.Sniff("text/html; charset=Windows-1252", "", 0).label);
  EXPECT_EQ("UTF-8", sniffer.Sniff(nullptr, "", 0).label);  // the default's own name
}

}  // namespace
