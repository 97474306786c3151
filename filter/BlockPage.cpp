/*
 * Builds an HTML notice page around a keyword, and recognises such a page at the end of a text to
 * get the keyword back. Both directions use the same Head and Tail, so they must stay byte for
 * byte alike. The recogniser's head names kGb2312, so it finds pages built with that charset.
 */
#include "BlockPage.h"

#include <initializer_list>
#include <string>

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

// The page up to the keyword, with its meta tag naming charset.
CString Head(const char* charset) {
  // The last span is added outside Lines, so no CR LF comes between it and the keyword; Tail
  // closes it.
  return Lines({"<html>", "", "<head>",
                CString("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=") + charset + "\" />",
                CString("<title>") + kTitle + "</title>", "</head>", "", "<body>", "",
                CString(kSpan) + kNotice + "</span><br/>", "<hr color=\"#FF0000\" size=\"1\" noshade />"}) +
         kSpan;
}

const CString& Tail() {
  static const CString tail = Lines({"</span>", "</body>", "", "</html>"});
  return tail;
}

}  // namespace

CBlockPage::CBlockPage(const CString& keyword, const char* metaCharset) : m_keyword(keyword) {
  m_page = Head(metaCharset);
  m_page += keyword;
  m_page += Tail();
}

bool CBlockPage::EndsText(const char* text, size_t end, CString& keyword) {
  static const CString head = Head(kGb2312);
  const CString& tail = Tail();
  const std::string view(text, end);
  const size_t headLength = head.GetLength(), tailLength = tail.GetLength();
  // The length test comes first because the unsigned subtractions here and below would otherwise
  // wrap.
  if (end < headLength + tailLength || view.compare(end - tailLength, tailLength, tail.GetString()) != 0) {
    return false;
  }
  const size_t tailAt = end - tailLength;
  // The search runs backwards from the last place where a whole head fits before the tail. With a
  // head of 300 bytes and a tail at 960 it starts at 660; a head found at 600 leaves bytes 900 to
  // 959 as the keyword.
  const size_t headAt = view.rfind(head.GetString(), tailAt - headLength);
  if (headAt == std::string::npos) return false;
  keyword = CString(text + headAt + headLength, tailAt - headAt - headLength);
  return true;
}
