/*
 * Puts together a GB2312 HTML page from a fixed head, the caller's keyword and a fixed tail. Head
 * and tail are each built on first use and kept for the life of the process, so later calls only
 * join strings.
 */
#include "BlockPage.h"

#include <initializer_list>

namespace {

// GB2312 bytes, written as escapes so the source encoding cannot change them.
// "Veskar提示您：您访问的站点中包含不被允许的内容"
const char kTitle[] =
    "Veskar\xCC\xE1\xCA\xBE\xC4\xFA\xA3\xBA\xC4\xFA\xB7\xC3\xCE\xCA\xB5\xC4\xD5\xBE\xB5\xE3"
    "\xD6\xD0\xB0\xFC\xBA\xAC\xB2\xBB\xB1\xBB\xD4\xCA\xD0\xED\xB5\xC4\xC4\xDA\xC8\xDD";
// "您访问的站点中包含不被允许的内容："
const char kNotice[] =
    "\xC4\xFA\xB7\xC3\xCE\xCA\xB5\xC4\xD5\xBE\xB5\xE3\xD6\xD0\xB0\xFC\xBA\xAC\xB2\xBB\xB1\xBB"
    "\xD4\xCA\xD0\xED\xB5\xC4\xC4\xDA\xC8\xDD\xA3\xBA";

// Each text followed by CR LF.
CString Lines(std::initializer_list<CString> lines) {
  CString text;
  for (const CString& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

const char kSpan[] = "<span style=\"font-size='10.5pt'\">";

}  // namespace

const CString& BlockPageHead() {
  // The last span is added outside Lines, so no CR LF follows it and the keyword starts right
  // after the tag; the tail's first line closes that span.
  static const CString head =
      Lines({"<html>", "", "<head>",
             "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />",
             CString("<title>") + kTitle + "</title>", "</head>", "", "<body>", "",
             CString(kSpan) + kNotice + "</span><br/>",
             "<hr color=\"#FF0000\" size=\"1\" noshade />"}) +
      kSpan;
  return head;
}

const CString& BlockPageTail() {
  static const CString tail = Lines({"</span>", "</body>", "", "</html>"});
  return tail;
}

CString BuildBlockPage(const char* keyword) {
  // A copy, so appending leaves the shared head unchanged.
  CString page = BlockPageHead();
  page += keyword;
  page += BlockPageTail();
  return page;
}
