// Sixteen filter objects started and pumped at the same moment on sixteen
// threads, sharing the process-wide keyword list, as browser threads do. The
// first Starts of the module's life race for the one load of the list.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "BlockPage.h"
#include "Keywords.h"
#include "StartLine.h"
#include "support/FakeAdo.h"
#include "support/FakeProtocol.h"
#include "support/FilterObject.h"
#include "support/MessageBoxCapture.h"

namespace {

constexpr int kThreads = 16;

struct PageResult {
  HRESULT start = E_FAIL;
  std::string received;
  bool ended = false;
};

// One page through one filter: Start, Read until S_FALSE, Terminate, Release.
void Pump(CStartLine& line, const std::string& page, PageResult& result) {
  CCallLog log;
  CFakeSourceProtocol source(log);
  CFakeConsumerSink sink(log);
  for (size_t at = 0; at < page.size(); at += 700) source.Script({{S_OK, page.substr(at, 700)}});
  source.Script({{S_FALSE, ""}});
  IInternetProtocol* filter = CFilterObject::Create();
  PROTOCOLFILTERDATA data = {sizeof data, nullptr, &source, nullptr, 0};

  line.Arrive();
  result.start = filter->Start(WSTR("http://example.test/"), &sink, nullptr, PI_FILTER_MODE,
                               reinterpret_cast<HANDLE_PTR>(&data));
  char buffer[512];
  for (int i = 0; i < 1000 && result.start == S_OK; ++i) {
    ULONG count = 0;
    HRESULT hr = filter->Read(buffer, sizeof buffer, &count);
    result.received.append(buffer, count);
    if (hr == S_FALSE) {
      result.ended = true;
      break;
    }
  }
  filter->Terminate(0);
  filter->Release();
}

TEST(FilterThreads, SixteenFirstStartsAtOnceLoadOnceAndEachGetTheirOwnPage) {
#ifdef _WIN32
  // The fake's class objects live in the main thread's apartment, out of the
  // loading thread's reach; and Wine has no Jet, so each load warns once and
  // leaves this list alone: the warnings count the loads.
  g_keywords.RemoveAll();
  g_keywords.Add("forbidden");
  g_keywords.Add("\xBB\xB5");  // a GB2312 character
  RebuildKeywordMatcher();
#else
  CFakeAdoScript script;
  script.rows = {std::string("forbidden"), std::string("\xBB\xB5")};
  CFakeAdoScope fake(script);
  g_keywords.RemoveAll();
  RebuildKeywordMatcher();
#endif
  CMessageBoxCapture boxes;
  g_keywordsLoaded.store(false);

  std::vector<std::string> pages;
  for (int t = 0; t < kThreads; ++t) {
    std::string page = "<html>" + std::string(1500 + 100 * t, 'a' + t % 26);
    // Every other page holds a keyword after its first chunk.
    if (t % 2 == 1) page += t % 4 == 1 ? "forbidden" : "\xBB\xB5";
    pages.push_back(page + "</html>");
  }

  CStartLine line(kThreads);
  std::vector<PageResult> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] { Pump(line, pages[t], results[t]); });
  }
  for (std::thread& thread : threads) thread.join();

#ifdef _WIN32
  EXPECT_EQ(1u, boxes.Take().size()) << "the list was not loaded exactly once";
#else
  int opens = 0;
  for (const std::string& call : script.Take()) opens += call.rfind("Connection.Open", 0) == 0;
  EXPECT_EQ(1, opens) << "the list was not loaded exactly once";
  EXPECT_EQ(std::vector<CapturedBox>{}, boxes.Take());
#endif
  EXPECT_EQ(2, g_keywords.GetSize());

  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE("thread " + std::to_string(t));
    EXPECT_EQ(S_OK, results[t].start);
    EXPECT_TRUE(results[t].ended);
    std::string expected;
    if (t % 2 == 0) {
      expected = " " + pages[t] + " ";
    } else {
      // Clean chunks of 700 bytes, then the block page in place of the one with the hit.
      const size_t hitChunk = (pages[t].size() - 7 - 2) / 700;
      expected = " " + pages[t].substr(0, hitChunk * 700) +
                 CBlockPage(t % 4 == 1 ? "forbidden" : "\xBB\xB5").Page().GetString();
    }
    EXPECT_EQ(expected, results[t].received);
  }
  g_keywords.RemoveAll();
  RebuildKeywordMatcher();
  g_keywordsLoaded.store(false);
}

}  // namespace
