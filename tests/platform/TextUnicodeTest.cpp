/*
 * Checks that IsTextUnicode accepts UTF-16LE text carrying no byte order mark and rejects ASCII,
 * GBK and UTF-8 bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform.h"
#include "support/Utf16.h"

namespace {

TEST(IsTextUnicode, TellsUtf16LeHtmlFromNarrowPages) {
  struct Case {
    const char* what;
    std::string bytes;
    bool wide;
  };
  const Case cases[] = {
      {"UTF-16LE HTML without a mark",
       Utf16(u"<html><head><title>\u4E2D\u6587</title></head><body>\u4F60\u597D</body></html>"),
       true},
      {"UTF-16LE English", Utf16(u"Hello, this is a plain page.\r\n"), true},
      {"ASCII HTML", "<html><head><title>t</title></head><body>hello</body></html>", false},
      {"GBK HTML", "<html><body>\xD6\xD0\xCE\xC4\xC4\xE3\xBA\xC3\xCA\xC0\xBD\xE7</body></html>",
       false},
      {"UTF-8 HTML", "<html><body>\xE4\xB8\xAD\xE6\x96\x87\xE4\xBD\xA0\xE5\xA5\xBD</body></html>",
       false},
      {"GBK only", "\xD6\xD0\xCE\xC4\xC4\xE3\xBA\xC3\xCA\xC0\xBD\xE7\xD6\xD0\xCE\xC4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Half the bytes of an English UTF-16LE page are NUL, so the length must come from size(),
    // counted in bytes, and not from a search for a terminator. The answer is a BOOL, hence the
    // comparison with 0.
    EXPECT_EQ(c.wide, IsTextUnicode(c.bytes.data(), static_cast<int>(c.bytes.size()), nullptr) != 0);
  }
}

}  // namespace
