/*
 * Feeds page bodies through CPageStream and compares what a client would receive, byte for byte in
 * nearly all cases. The stream collects input into windows, scans each one for keywords and lets
 * it out; at a hit, a broken body or a passed limit it ends with a block page after the windows
 * already released. Input goes in with Take, End marks its end, and Give drains output once
 * Decided is true. Receive drives that cycle for most tests, and the last one does it by hand to
 * watch the state in between.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "BlockPage.h"
#include "CodePage.h"
#include "PageStream.h"

namespace {

// The expected outputs are cut at multiples of this size. It is 8 KiB, as the row that limits a
// page to 3 * W and expects "24 KiB" in the reason shows.
const size_t W = CPageStream::kWindow;
const size_t kMiB = 1024 * 1024;
const SDecodedLimits kLimits;  // the service's defaults

std::string Gbk(const char* utf8) {
  std::string ansi;
  EXPECT_TRUE(Utf8ToAnsi(utf8, ansi));
  return ansi;
}

// The order given is the order of the keywords' indexes, which settles which one is reported when
// a window holds several: in the split test 违禁品 comes before 博彩 and wins although it stands later
// in the page.
std::shared_ptr<const CKeywordSet> List(const std::vector<const char*>& utf8) {
  CStringArray keywords;
  for (const char* k : utf8) {
    const std::string ansi = Gbk(k);
    keywords.Add(CString(ansi.data(), ansi.size()));
  }
  return CKeywordSet::Build(keywords);
}

// Numbered ASCII paragraphs cut to exactly n bytes, possibly in the middle of a tag. One byte is
// one character, so a keyword appended after Filler(W - 3) starts at a known offset, and the
// shorter filler is a prefix of the longer.
std::string Filler(size_t n) {
  std::string text;
  for (size_t i = 0; text.size() < n; ++i) text += "<p>plain text " + std::to_string(i) + "</p>\n";
  text.resize(n);
  return text;
}

std::string BlockPageFor(const std::string& keyword) { return CBlockPage(CString(keyword.data(), keyword.size())).Page().GetString(); }

// The block page re-encoded for a UTF-8 page, its meta tag saying so.
std::string Utf8BlockPage(const std::string& keyword) {
  std::string page = BlockPageFor(keyword);
  // Replaces 14 characters, the length of "charset=gb2312", while the page is still in GBK; the
  // conversion to UTF-8 comes after. If the block page lost that text, find would give npos and
  // replace would throw.
  page.replace(page.find("charset=gb2312"), 14, "charset=utf-8");
  return AnsiToUtf8(page);
}

// windowBits: 31 gzip, 15 zlib (deflate as HTTP means it).
std::string Gzip(const std::string& text, int windowBits = 31) {
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // Sized from zlib's own upper bound, so a single deflate call with Z_FINISH completes the stream
  // and no output loop is needed. The string is then cut to total_out.
  std::string out(deflateBound(&zs, text.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// What a client receives, the body fed in pieces of `in` bytes and drained
// `out` bytes at a time, as c-icap does; takes may be refused part way.
std::string Receive(CPageStream& stream, const std::string& body, size_t in, size_t out) {
  std::string result;
  std::vector<char> buffer(out);
  size_t pos = 0;
  bool ended = false;
  for (int guard = 0; guard < 10000000; ++guard) {
    // Take reports how much it accepted, which may be less than offered or nothing while output
    // waits, so the position moves by its result and the rest is offered again.
    if (pos < body.size()) pos += stream.Take(body.data() + pos, std::min(in, body.size() - pos));
    // End is called once, right after the last byte is accepted; for an empty body that is the
    // first round.
    if (pos == body.size() && !ended) {
      stream.End();
      ended = true;
    }
    if (!stream.Decided()) continue;  // headers held: nothing goes out yet
    const long n = stream.Give(buffer.data(), out);
    // A negative count means that the stream is over, while zero means only that nothing is ready
    // yet and the loop goes on.
    if (n < 0) return result;
    result.append(buffer.data(), static_cast<size_t>(n));
  }
  ADD_FAILURE() << "the stream never ended";
  return result;
}

// Reads of W - 1 and W + 3 bytes make the read edges drift across the window edges, and 200000
// bytes hold many windows at once.
const size_t kReads[] = {1, 5, 1000, W - 1, W + 3, 200000};

struct StreamCase {
  const char* about;
  std::string page;
  const char* contentType;
  std::string expected;
};

TEST(PageStream, OutputDoesNotDependOnReadSplits) {
  const auto list = List({"赌博网站", "违禁品", "博彩"});
  // The keyword starts at 2 * W + 100, in the third window, so two whole windows go out before the
  // block page.
  const std::string late = Filler(2 * W + 100) + Gbk("有违禁品") + Filler(W);
  // Three of the keyword's four bytes end the first window and the last one opens the second. The
  // hit is known only with the second window, when those three bytes have already gone out, so the
  // expected output holds them.
  const std::string straddle = Filler(W - 3) + Gbk("博彩") + Filler(W);
  const std::string clean = Filler(3 * W + 17);
  const std::string utf8 = Filler(W + 1) + "\xE5\x8D\x9A\xE5\xBD\xA9";  // 博彩 in UTF-8, in the second window
  // A GB18030 four-byte character across the window edge: two pairs to the
  // GBK walk, so the boundaries after it stay right.
  const std::string gb18030 = Filler(W - 2) + "\x81\x30\x89\x38" + Gbk("博彩") + Filler(10);
  const StreamCase cases[] = {
      {"a clean page, byte for byte", clean, "text/html", clean},
      {"a hit in the first window: the block page alone", Filler(100) + Gbk("博彩") + Filler(50), "text/html",
       BlockPageFor(Gbk("博彩"))},
      {"two in one window: the lower index", Gbk("博彩 and 违禁品"), "text/html", BlockPageFor(Gbk("违禁品"))},
      {"a late hit keeps the windows before it", late, "text/html", late.substr(0, 2 * W) + BlockPageFor(Gbk("违禁品"))},
      {"a keyword across two windows", straddle, "text/html", straddle.substr(0, W) + BlockPageFor(Gbk("博彩"))},
      {"UTF-8, a late hit: the block page in UTF-8", utf8, "text/html; charset=utf-8",
       utf8.substr(0, W) + Utf8BlockPage(Gbk("博彩"))},
      {"GB18030: a keyword after a four-byte character", gb18030, "text/html; charset=GB18030",
       gb18030.substr(0, W) + BlockPageFor(Gbk("博彩"))},
      {"other charsets pass unscanned", Gbk("博彩"), "text/html; charset=iso-8859-1", Gbk("博彩")},
  };
  for (const StreamCase& c : cases) {
    for (size_t in : kReads) {
      for (size_t out : {size_t(1), size_t(4096)}) {
        if (in == 1 && out == 1 && c.page.size() > 4 * W) continue;  // slow, and covered by the others
        CPageStream stream(list, ECharset::kGbk, c.contentType, nullptr, kLimits);
        EXPECT_EQ(c.expected, Receive(stream, c.page, in, out)) << c.about << ", reads of " << in << ", out " << out;
      }
    }
  }
}

TEST(PageStream, GbkBoundariesCarryAcrossWindows) {
  // B8 AD is the keyword 腑; here it is the trail byte of 案 (B0 B8) and the
  // lead byte of the next character, with the window edge between them.
  const auto list = List({"腑"});
  // B0 B8 fill the last two bytes of the first window and AD A1 open the second. A scan that
  // started afresh at the edge, or searched bytes without regard to characters, would find B8 AD
  // at W - 1 and block the page.
  std::string page = Filler(W - 2) + "\xB0\xB8\xAD\xA1" + Filler(100);
  for (size_t in : kReads) {
    CPageStream stream(list, ECharset::kGbk, "text/html", nullptr, kLimits);
    EXPECT_EQ(page, Receive(stream, page, in, 4096)) << "reads of " << in;
    EXPECT_FALSE(stream.Blocked());
  }
  // The same bytes on a boundary are the keyword.
  page = Filler(W - 1) + "\xB8\xAD" + Filler(100);
  CPageStream stream(list, ECharset::kGbk, "text/html", nullptr, kLimits);
  EXPECT_EQ(page.substr(0, W) + BlockPageFor("\xB8\xAD"), Receive(stream, page, 77, 4096));
}

TEST(PageStream, Utf16MatchesWholeCodeUnitsOnly) {
  const auto list = List({"违禁品"});
  const std::string keyword16 = "\xDD\x8F\x81\x79\xC1\x54";  // 违禁品 in UTF-16LE
  const std::string bom = "\xFF\xFE";
  CPageStream hit(list, ECharset::kGbk, "text/html", nullptr, kLimits);
  // The length is passed because the string holds a zero byte. Reads of 3 bytes split the two-byte
  // units, and the byte order mark alone tells that this is UTF-16. The block page still comes out
  // in GBK.
  EXPECT_EQ(BlockPageFor(Gbk("违禁品")), Receive(hit, bom + std::string("a\0", 2) + keyword16, 3, 4096));
  // Shifted by one byte the same bytes straddle code units.
  const std::string shifted = bom + "a" + keyword16 + std::string("\0", 1);
  CPageStream miss(list, ECharset::kGbk, "text/html", nullptr, kLimits);
  EXPECT_EQ(shifted, Receive(miss, shifted, 3, 4096));
}

TEST(PageStream, GzipIsDecodedAndScanned) {
  const auto list = List({"博彩"});
  const std::string clean = Filler(5 * W);
  CPageStream passed(list, ECharset::kGbk, "text/html", "gzip", kLimits);
  // The client gets the decoded text, not the gzip bytes, which is why the headers must lose their
  // coding.
  EXPECT_EQ(clean, Receive(passed, Gzip(clean), 999, 4096));
  EXPECT_TRUE(passed.Decoded());
  const std::string late = Filler(3 * W + 5) + Gbk("博彩");
  CPageStream blocked(list, ECharset::kGbk, "text/html", "gzip", kLimits);
  EXPECT_EQ(late.substr(0, 3 * W) + BlockPageFor(Gbk("博彩")), Receive(blocked, Gzip(late), 999, 4096));
  // The offset is counted in decoded bytes: the keyword at 3 * W + 5 lies in the window that
  // begins at 3 * W.
  EXPECT_EQ(3 * W, blocked.HitWindowOffset());
}

TEST(PageStream, RefusesWhatItCannotScan) {
  const auto list = List({"博彩"});
  CPageStream br(list, ECharset::kGbk, "text/html", "br", kLimits);
  EXPECT_EQ(BlockPageFor("Content-Encoding: br"), Receive(br, "anything", 3, 4096));
  EXPECT_TRUE(br.BlockedFirst());

  std::string corrupt = Gzip(Filler(4 * W));
  // XOR with a nonzero value is sure to change the byte. How much decodes before the damage is
  // noticed is not fixed, so only the end of the output is checked; the filler itself holds no
  // closing html tag.
  corrupt[corrupt.size() / 2] ^= 0x5A;
  CPageStream bad(list, ECharset::kGbk, "text/html", "gzip", kLimits);
  const std::string out = Receive(bad, corrupt, 512, 4096);
  EXPECT_TRUE(bad.Blocked());
  EXPECT_NE(std::string::npos, out.find("</html>")) << "ends in a block page naming the fault";

  // Built from a reason alone, without a list: the stream takes the body and answers with the
  // block page for that reason.
  CPageStream noList(Gbk("关键字数据库无法连接！"));
  EXPECT_EQ(BlockPageFor(Gbk("关键字数据库无法连接！")), Receive(noList, Filler(3 * W), 1000, 4096));
}

TEST(PageStream, MemoryIsBoundedWhileOutputWaits) {
  const auto list = List({"博彩"});
  CPageStream stream(list, ECharset::kGbk, "text/html", nullptr, kLimits);
  const std::string page = Filler(4 * 1024 * 1024);
  size_t taken = 0;
  // Nothing is drained here, so Take must begin to refuse input; the later rounds then add zero to
  // the count.
  for (int i = 0; i < 1000; ++i) taken += stream.Take(page.data() + taken, page.size() - taken);
  EXPECT_TRUE(stream.Decided());
  EXPECT_LE(taken, CPageStream::kInputLimit + CPageStream::kOutputLimit + 2 * W) << "takes stop while output waits";
  // Draining lets the rest in, and all of it comes out.
  EXPECT_EQ(page, Receive(stream, page.substr(taken), 4096, 4096));
}

// Zero for maxRatio or maxSize turns that limit off, as the rows with 0 rely on. The ratio counts
// only once more than ratioFloor bytes are decoded.
SDecodedLimits Limits(uint64_t maxRatio, uint64_t maxSize, uint64_t ratioFloor = SDecodedLimits::kMiB) {
  SDecodedLimits limits;
  limits.maxRatio = maxRatio;
  limits.maxSize = maxSize;
  limits.ratioFloor = ratioFloor;
  return limits;
}

struct LimitCase {
  const char* about;
  SDecodedLimits limits;
  const char* contentEncoding;
  std::string page;       // decoded
  EDecodedLimit limit;    // kNone: the page passes whole
  size_t sent;            // bytes of the page before the block page; 0: the block page alone
  const char* names;      // UTF-8 text the block page's reason holds
};

TEST(PageStream, DecodedBodiesStopAtTheirLimits) {
  const auto list = List({"博彩"});
  const std::string zeros(8 * kMiB, '\0');  // about 8 KiB of gzip
  // About 275 times smaller as gzip, but under the ratio's floor.
  std::string markup;
  while (markup.size() < 100 * 1024) markup += "<tr><td class=\"cell\">&nbsp;</td></tr>\n";
  const std::string ordinary = Filler(3 * kMiB);  // about 9 times
  // With the defaults, the first 1 MiB of zeros is exactly at the floor and goes out, though it
  // comes from about 1 KiB of gzip. The next window is past the floor and far over 100 times, so
  // it is held back and the block page follows.
  const LimitCase cases[] = {
      {"a bomb passes the ratio just past its floor", kLimits, "gzip", zeros, EDecodedLimit::kRatio, kMiB, "100 倍"},
      {"deflate is limited as gzip is", kLimits, "deflate", zeros, EDecodedLimit::kRatio, kMiB, "100 倍"},
      {"a bomb under a ratio that is off meets the size", Limits(0, 2 * kMiB), "gzip", zeros, EDecodedLimit::kSize,
       2 * kMiB, "超过 2 MiB"},
      {"the ratio in the first window: the block page alone", Limits(100, 0, 1000), "gzip", zeros,
       EDecodedLimit::kRatio, 0, "100 倍"},
      {"the size in the first window: the block page alone", Limits(0, 4000), "gzip", zeros, EDecodedLimit::kSize, 0,
       "超过 4000 bytes"},
      {"one byte past the size: the windows within it go out", Limits(0, 3 * W), "gzip", Filler(3 * W + 1),
       EDecodedLimit::kSize, 3 * W, "超过 24 KiB"},
      {"exactly the size passes", Limits(0, 3 * W), "gzip", Filler(3 * W), EDecodedLimit::kNone, 0, ""},
      {"an ordinary page, well compressed, passes", kLimits, "gzip", ordinary, EDecodedLimit::kNone, 0, ""},
      {"a small page of repeated markup passes", kLimits, "gzip", markup, EDecodedLimit::kNone, 0, ""},
      {"both off: the bomb passes", Limits(0, 0), "gzip", zeros, EDecodedLimit::kNone, 0, ""},
      {"identity bodies are never limited", Limits(1, 100, 0), nullptr, Filler(3 * W), EDecodedLimit::kNone, 0, ""},
  };
  for (const LimitCase& c : cases) {
    const std::string body = c.contentEncoding == nullptr ? c.page : Gzip(c.page, *c.contentEncoding == 'g' ? 31 : 15);
    for (size_t in : {size_t(1), size_t(999), size_t(200000)}) {
      if (in == 1 && body.size() > 64 * 1024) continue;  // slow, and covered by the others
      CPageStream stream(list, ECharset::kGbk, "text/html", c.contentEncoding, c.limits);
      const std::string out = Receive(stream, body, in, 4096);
      const std::string where = std::string(c.about) + ", reads of " + std::to_string(in);
      EXPECT_EQ(c.limit, stream.DecodedLimit()) << where;
      if (c.limit == EDecodedLimit::kNone) {
        EXPECT_FALSE(stream.Blocked()) << where;
        EXPECT_TRUE(out == c.page) << where << ": " << out.size() << " bytes of " << c.page.size();
        continue;
      }
      EXPECT_EQ(c.sent == 0, stream.BlockedFirst()) << where;
      EXPECT_NE(std::string::npos, stream.BlockReason().find(Gbk(c.names))) << where;
      // Compared inside EXPECT_TRUE so that a failure prints sizes and not megabytes of page.
      EXPECT_TRUE(out == c.page.substr(0, c.sent) + BlockPageFor(stream.BlockReason()))
          << where << ": " << out.size() << " bytes";
      // For the first row this allows at most 1 MiB and one window out of the 8 MiB: the rest is
      // never decoded.
      EXPECT_LE(stream.DecodedBytes(), c.sent + W) << where << ": decoding stops at the limit";
    }
  }
  const std::string markupGzip = Gzip(markup);
  EXPECT_GT(markup.size(), 250 * markupGzip.size()) << "the markup row needs a page far over the ratio";
}

TEST(PageStream, CutShortOnlyOnceAllInputIsDecoded) {
  // Decodes far past the output limit, so when all of it is in, much of it
  // still waits behind output that a slow client has not read.
  const std::string page = Filler(kMiB);
  const std::string whole = Gzip(page);
  const struct {
    const char* about;
    std::string body;
    bool cutShort;
  } cases[] = {
      {"a complete page", whole, false},
      {"a page the origin cut short", whole.substr(0, whole.size() / 2), true},
  };
  const auto list = List({"博彩"});
  for (const auto& c : cases) {
    CPageStream stream(list, ECharset::kGbk, "text/html", "gzip", kLimits);
    std::string out;
    char buffer[1000];
    auto read = [&] {
      const long n = stream.Give(buffer, sizeof buffer);
      if (n > 0) out.append(buffer, static_cast<size_t>(n));
      return n;
    };
    // Reads 1000 bytes only when the stream refuses input, so the body goes in with as little
    // output drained as possible and much is still waiting when End is called.
    for (size_t pos = 0; pos < c.body.size();) {
      const size_t taken = stream.Take(c.body.data() + pos, c.body.size() - pos);
      pos += taken;
      if (taken == 0) read();
    }
    stream.End();  // where c-icap calls end-of-data
    ASSERT_FALSE(stream.Finished()) << c.about << ": input should still wait here";
    // At this moment a complete page and a cut one look alike, as the end of the gzip stream has
    // not been reached in either.
    EXPECT_FALSE(stream.CutShort()) << c.about << ": not known while input waits";
    while (read() >= 0) {
    }
    EXPECT_TRUE(stream.Finished()) << c.about;
    EXPECT_EQ(c.cutShort, stream.CutShort()) << c.about;
    EXPECT_FALSE(out.empty()) << c.about;
    // The cut page need only be a beginning of the original, since where decoding stops depends on
    // the compressed data; the complete one must match in full.
    EXPECT_TRUE(c.cutShort ? page.compare(0, out.size(), out) == 0 : out == page) << c.about << ", " << out.size();
  }
}

}  // namespace
