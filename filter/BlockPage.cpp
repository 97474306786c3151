#include "BlockPage.h"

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

}  // namespace

CString BuildBlockPage(const char* keyword) {
  CString page;
  page += "<html>\r\n";
  page += "\r\n";
  page += "<head>\r\n";
  page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />\r\n";
  page += "<title>";
  page += kTitle;
  page += "</title>\r\n";
  page += "</head>\r\n";
  page += "\r\n";
  page += "<body>\r\n";
  page += "\r\n";
  page += "<span style=\"font-size='10.5pt'\">";
  page += kNotice;
  page += "</span><br/>\r\n";
  page += "<hr color=\"#FF0000\" size=\"1\" noshade />\r\n";
  page += "<span style=\"font-size='10.5pt'\">";
  page += keyword;
  page += "</span>\r\n";
  page += "</body>\r\n";
  page += "\r\n";
  page += "</html>\r\n";
  return page;
}
