/*
 * Runs a verdict's header changes on a real c-icap header list and compares the lines left over
 * with those expected. A row's lines go into CHeaders, ApplyTo edits that list in place, and Read
 * copies it back out as strings. The rows cover a body that is clean or blocked, decoded or not,
 * and blocked in the first window or later, then repeated names, names in any case and names that
 * only share a beginning.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
#include "c-icap.h"
#include "header.h"
}

#include "HeaderVerdict.h"

namespace {

using Lines = std::vector<std::string>;

// The response headers as c-icap holds them: its own list, filled line by line.
class CHeaders {
 public:
  // Lines are added in the order given, repeats included, since the rows check both order and
  // duplicates.
  explicit CHeaders(const Lines& lines) : m_list(ci_headers_create(), &ci_headers_destroy) {
    for (const std::string& line : lines) ci_headers_add(m_list.get(), line.c_str());
  }
  ci_headers_list_t* Get() { return m_list.get(); }
  Lines Read() const {
    Lines lines;
    // The list's used counter bounds the walk; the strings are copied, so the result does not
    // depend on the list afterwards.
    for (int i = 0; i < m_list->used; ++i) lines.emplace_back(m_list->headers[i]);
    return lines;
  }

 private:
  // Owns the C list and gives it back through c-icap's own destroy function, also when a test
  // returns early.
  std::unique_ptr<ci_headers_list_t, decltype(&ci_headers_destroy)> m_list;
};

SHeaderVerdict Verdict(bool decoded, bool blocked, bool blockedFirst) {
  SHeaderVerdict verdict;
  verdict.decoded = decoded;
  verdict.blocked = blocked;
  verdict.blockedFirst = blockedFirst;
  return verdict;
}

struct SCase {
  const char* what;
  SHeaderVerdict verdict;
  Lines before;
  Lines after;
};

// Nine lines as an origin might send them. Blocked in the first window, only Server survives,
// followed by the two lines that the verdict adds.
const Lines kOrigin = {"Content-Type: text/html; charset=utf-8", "Content-Length: 52000",
                       "Content-Encoding: gzip", "Content-MD5: Q2hlY2sgSW50ZWdyaXR5IQ==",
                       "ETag: \"abc\"", "Last-Modified: Tue, 01 Dec 2026 10:00:00 GMT",
                       "Cache-Control: max-age=600", "Expires: Wed, 02 Dec 2026 10:00:00 GMT",
                       "Server: origin"};

// GoogleTest finds this by argument-dependent lookup and prints a row by its description instead
// of dumping its bytes.
void PrintTo(const SCase& c, std::ostream* os) { *os << c.what; }

class HeaderVerdictTest : public ::testing::TestWithParam<SCase> {};

TEST_P(HeaderVerdictTest, LeavesHeadersThatDescribeTheBodyThatGoesOut) {
  const SCase& c = GetParam();
  CHeaders headers(c.before);
  c.verdict.ApplyTo(headers.Get());
  // Whole vectors are compared, so order counts: kept lines stay in their old order and added ones
  // follow at the end, Cache-Control before Content-Type.
  EXPECT_EQ(c.after, headers.Read()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, HeaderVerdictTest,
    ::testing::Values(
        SCase{"clean and sent as it came: only the length goes",
              Verdict(false, false, false),
              {"Content-Type: text/html", "Content-Length: 100", "ETag: \"abc\"", "Cache-Control: max-age=600"},
              {"Content-Type: text/html", "ETag: \"abc\"", "Cache-Control: max-age=600"}},
        SCase{"clean and decoded: the coding and its digest go, validators stay",
              Verdict(true, false, false),
              kOrigin,
              {"Content-Type: text/html; charset=utf-8", "ETag: \"abc\"",
               "Last-Modified: Tue, 01 Dec 2026 10:00:00 GMT", "Cache-Control: max-age=600",
               "Expires: Wed, 02 Dec 2026 10:00:00 GMT", "Server: origin"}},
        SCase{"blocked after the first window: never cached, its type kept",
              Verdict(true, true, false),
              kOrigin,
              {"Content-Type: text/html; charset=utf-8", "Server: origin", "Cache-Control: no-store"}},
        SCase{"blocked in the first window: the GB2312 block page alone",
              Verdict(false, true, true),
              kOrigin,
              {"Server: origin", "Cache-Control: no-store", "Content-Type: text/html; charset=GB2312"}},
        SCase{"every line of a repeated header goes",
              Verdict(true, true, true),
              {"Content-Length: 10", "Content-Type: text/html", "Content-Encoding: gzip", "Content-Length: 10",
               "Content-Encoding: gzip", "Cache-Control: public", "Content-Type: text/plain",
               "Cache-Control: max-age=60", "X-Kept: yes"},
              {"X-Kept: yes", "Cache-Control: no-store", "Content-Type: text/html; charset=GB2312"}},
        SCase{"names in any case",
              Verdict(true, false, false),
              {"content-length: 10", "CONTENT-ENCODING: gzip", "content-md5: x", "Vary: Accept-Encoding"},
              {"Vary: Accept-Encoding"}},
        SCase{"a name that only begins like a rule's stays",
              Verdict(true, true, false),
              {"Content-Length-Hint: 5", "ETagged: no", "Content-Length: 5"},
              {"Content-Length-Hint: 5", "ETagged: no", "Cache-Control: no-store"}}));

}  // namespace
