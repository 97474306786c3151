#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BlockPage.h"
#include "support/FakeProtocol.h"
#include "support/FilterObject.h"
#include "ScanHarness.h"
#include "support/Utf16.h"

namespace {

typedef std::vector<std::string> Calls;
typedef CFakeSourceProtocol::Answer Answer;

const HRESULT kSourceFailure = static_cast<HRESULT>(0x80070005);  // access denied
const HRESULT kAbortReason = static_cast<HRESULT>(0x80004004);    // E_ABORT
// Logged by reads that return data, the end or E_PENDING, but not by a read that fails or one made
// after Terminate.
const char kProgress[] = "Sink.ReportProgress(22,text/html)";
const std::string kRead = "Source.Read(2048)";

// One filter between a scripted source and a logging sink.
class FilterObject : public ::testing::Test {
 protected:
  FilterObject() : m_source(m_log), m_sink(m_log), m_keywords({}) {
    m_filter = CFilterObject::Create();
  }
  // Runs before the members are destroyed, so the filter drops its references while the source and
  // sink still exist. A test that releases the filter itself must set m_filter to null.
  ~FilterObject() override {
    if (m_filter != nullptr) m_filter->Release();
  }

  // The source reaches the filter inside PROTOCOLFILTERDATA, passed through the reserved handle
  // argument. The structure is local, so the filter has to take the source from it before Start
  // returns.
  HRESULT Start(DWORD flags = PI_FILTER_MODE | PI_FORCE_ASYNC) {
    PROTOCOLFILTERDATA data = {sizeof(PROTOCOLFILTERDATA), nullptr, &m_source, nullptr, 0};
    return m_filter->Start(WSTR("http://example/"), &m_sink, nullptr, flags,
                           reinterpret_cast<HANDLE_PTR>(&data));
  }

  struct ReadResult {
    HRESULT hr;
    std::string bytes;
  };
  // The count starts at 0xDEAD so that a failing read that writes to it shows up; such a read
  // returns the count as text in place of bytes. E_PENDING is a failure code too, but its count is
  // valid, so it takes the normal path.
  ReadResult Read(ULONG size = 4096) {
    std::string buffer(size, '\0');
    ULONG count = 0xDEAD;
    HRESULT hr = m_filter->Read(size ? &buffer[0] : nullptr, size, &count);
    if (FAILED(hr) && hr != E_PENDING) return {hr, "count untouched: " + std::to_string(count)};
    buffer.resize(count);
    return {hr, buffer};
  }

  // Reads until S_FALSE, returning everything the consumer got.
  std::string ReadToEnd(ULONG size = 4096) {
    std::string all;
    // E_PENDING is simply retried, since the next read moves on in the script. The cap ends the
    // loop if S_FALSE does not come.
    for (int guard = 0; guard < 10000; ++guard) {
      ReadResult r = Read(size);
      all += r.bytes;
      if (r.hr != S_OK && r.hr != E_PENDING) {
        EXPECT_EQ(S_FALSE, r.hr);
        break;
      }
    }
    return all;
  }

  // Must stay ahead of the source and sink: members are built in declaration order, and both take
  // the log in their constructors.
  CCallLog m_log;
  CFakeSourceProtocol m_source;
  CFakeConsumerSink m_sink;
  CKeywordsScope m_keywords;
  IInternetProtocol* m_filter = nullptr;
};

TEST_F(FilterObject, CleanNarrowPageIsFramedBySpaces) {
  ASSERT_EQ(S_OK, Start());
  EXPECT_EQ(Calls{}, m_log.Take());  // Start is not passed on
  m_source.Script({{S_OK, "<p>one</p>"}, {S_FALSE, "<p>two</p>"}});

  // Nothing is ready after the first chunk, so the same Read pulls on.
  ReadResult all = Read();
  // The last bytes and S_FALSE arrive together, so a consumer has to use the bytes before it acts
  // on the end.
  EXPECT_EQ(S_FALSE, all.hr);
  EXPECT_EQ(" <p>one</p><p>two</p> ", all.bytes);
  EXPECT_EQ((Calls{kRead, kRead, kProgress}), m_log.Take());

  // Real URL-moniker layers read once more after the end.
  ReadResult again = Read();
  EXPECT_EQ(S_FALSE, again.hr);
  EXPECT_EQ("", again.bytes);
  EXPECT_EQ(Calls{kProgress}, m_log.Take());
}

TEST_F(FilterObject, ShortChunksDoNotStallTheConsumer) {
  // A source that has announced all its data sends no further notice: an
  // E_PENDING while it still holds bytes would leave the download hanging.
  ASSERT_EQ(S_OK, Start());
  // Each piece is far below the 2048 bytes asked for, so the first Read must go on pulling until
  // it has something to return.
  const std::string piece(100, 'x');
  for (int i = 0; i < 30; ++i) m_source.Script({{S_OK, piece}});
  m_source.Script({{S_FALSE, ""}});
  ReadResult first = Read();
  EXPECT_EQ(S_OK, first.hr);
  EXPECT_FALSE(first.bytes.empty());
  EXPECT_EQ(first.bytes + ReadToEnd(), " " + std::string(3000, 'x') + " ");
}

TEST_F(FilterObject, MarkedWidePageArrivesNarrowWithoutTheMark) {
  ASSERT_EQ(S_OK, Start());
  m_source.Script({{S_FALSE, "\xFF\xFE" + Utf16(u"<b>\u4E2D\u6587</b>")}});
  EXPECT_EQ(" <b>\xD6\xD0\xCE\xC4</b> ", ReadToEnd());
}

TEST_F(FilterObject, UnmarkedWidePageIsDetected) {
  ASSERT_EQ(S_OK, Start());
  // Taken as narrow text, these bytes would end at the zero after the first '<', and the page
  // would arrive as " < ".
  m_source.Script({{S_FALSE, Utf16(u"<html><body>\u4E2D\u6587</body></html>")}});
  EXPECT_EQ(" <html><body>\xD6\xD0\xCE\xC4</body></html> ", ReadToEnd());
}

TEST_F(FilterObject, EmptyPageIsOneSpace) {
  ASSERT_EQ(S_OK, Start());
  m_source.Script({{S_FALSE, ""}});
  ReadResult r = Read();
  EXPECT_EQ(S_FALSE, r.hr);
  EXPECT_EQ(" ", r.bytes);
}

TEST_F(FilterObject, ZeroByteReadsDoNotStartThePage) {
  ASSERT_EQ(S_OK, Start());
  // A first chunk of FF FE after empty reads is still the mark.
  m_source.Script({{S_OK, ""}, {S_OK, ""}, {S_FALSE, "\xFF\xFE" + Utf16(u"ok")}});
  // An empty read ends the consumer's call with E_PENDING and must leave the page unstarted, or FF
  // FE would later be scanned as text.
  EXPECT_EQ(E_PENDING, Read().hr);
  EXPECT_EQ(E_PENDING, Read().hr);
  EXPECT_EQ(" ok ", ReadToEnd());
}

TEST_F(FilterObject, PendingSourceWithAndWithoutQueuedBytes) {
  ASSERT_EQ(S_OK, Start());
  const std::string full(2048, 'x');  // cannot join " a": closes that block
  m_source.Script({{E_PENDING, ""}, {S_OK, "a"}, {S_OK, full}, {E_PENDING, ""}, {E_PENDING, "b"}});

  EXPECT_EQ(E_PENDING, Read().hr);  // nothing at all yet
  EXPECT_EQ((Calls{kRead, kProgress}), m_log.Take());

  ReadResult queued = Read();  // " a" closes once the full chunk arrives
  EXPECT_EQ(S_OK, queued.hr);
  EXPECT_EQ(" a", queued.bytes);
  EXPECT_EQ((Calls{kRead, kRead, kProgress}), m_log.Take());

  EXPECT_EQ(E_PENDING, Read().hr);  // source pending, the full block still open
  EXPECT_EQ((Calls{kRead, kProgress}), m_log.Take());

  // Bytes handed over with E_PENDING are page data too: "b" closes the block.
  ReadResult withPending = Read();
  EXPECT_EQ(S_OK, withPending.hr);
  EXPECT_EQ(full, withPending.bytes);
  EXPECT_EQ((Calls{kRead, kProgress}), m_log.Take());
}

TEST_F(FilterObject, SourceFailureIsReturnedWithoutProgress) {
  ASSERT_EQ(S_OK, Start());
  m_source.Script({{kSourceFailure, ""}});
  ReadResult r = Read();
  EXPECT_EQ(kSourceFailure, r.hr);
  EXPECT_EQ("count untouched: " + std::to_string(0xDEAD), r.bytes);
  EXPECT_EQ(Calls{kRead}, m_log.Take());
}

TEST_F(FilterObject, HitEndsThePageAndTheRestOfTheSourceIsDiscarded) {
  CKeywordsScope keywords({"bad"});
  ASSERT_EQ(S_OK, Start());
  // The source is read to its end so its download completes, but nothing of
  // it after the hit reaches the consumer.
  m_source.Script({{S_OK, "clean "}, {S_OK, "so bad"}, {S_OK, "more"}, {E_PENDING, ""},
                   {S_OK, "bad again"}, {S_FALSE, "tail"}});
  ReadResult first = Read();
  EXPECT_EQ(S_FALSE, first.hr);
  EXPECT_EQ(" clean " + std::string(CBlockPage("bad").Page().GetString()), first.bytes);
  EXPECT_EQ((Calls{kRead, kRead, kRead, kRead, kProgress}), m_log.Take());

  // The source's next report brings the consumer back; the rest is discarded.
  ReadResult second = Read();
  EXPECT_EQ(S_FALSE, second.hr);
  EXPECT_EQ("", second.bytes);
  EXPECT_EQ((Calls{kRead, kRead, kProgress}), m_log.Take());
  EXPECT_TRUE(m_source.ScriptDone());

  // Once the source has ended it is left alone.
  EXPECT_EQ(S_FALSE, Read().hr);
  EXPECT_EQ(Calls{kProgress}, m_log.Take());
}

TEST_F(FilterObject, HitInTheReadThatEndsThePageGetsTheTrailingSpace) {
  CKeywordsScope keywords({"bad"});
  ASSERT_EQ(S_OK, Start());
  m_source.Script({{S_FALSE, "so bad"}});
  std::string all = ReadToEnd();
  EXPECT_EQ(" <html>", all.substr(0, 7));
  EXPECT_EQ("</html>\r\n ", all.substr(all.size() - 10));
}

TEST_F(FilterObject, SmallConsumerBufferGetsEverythingInOrder) {
  ASSERT_EQ(S_OK, Start());
  std::string page;
  for (int i = 0; i < 300; ++i) page += "line " + std::to_string(i) + "\n";
  // The page is 2590 bytes: 10 lines of 7, 90 of 8 and 200 of 9. The pieces are 2048, 512 and 30
  // bytes, and the 2592 one-byte reads, spaces included, stay under the cap in ReadToEnd.
  m_source.Script({{S_OK, page.substr(0, 2048)}, {S_OK, page.substr(2048, 512)},
                   {S_FALSE, page.substr(2560)}});
  EXPECT_EQ(" " + page + " ", ReadToEnd(1));
}

TEST_F(FilterObject, OddWideChunksStayAlignedAcrossEmptyAndPendingReads) {
  ASSERT_EQ(S_OK, Start());
  // Twenty bytes, cut into 5, 3 and 12. After the mark the first piece ends in 70, half of 'p'; it
  // must survive the two empty reads to join the 00 that opens the second piece.
  const std::string wide = "\xFF\xFE" + Utf16(u"<p>\u4E2D\u6587</p>");
  // Split so that every chunk after the mark has an odd length, with reads
  // that deliver nothing in between.
  m_source.Script({{S_OK, wide.substr(0, 5)},
                   {E_PENDING, ""},
                   {S_OK, ""},
                   {S_OK, wide.substr(5, 3)},
                   {S_FALSE, wide.substr(8)}});
  EXPECT_EQ(" <p>\xD6\xD0\xCE\xC4</p> ", ReadToEnd());
}

TEST_F(FilterObject, ReportsOfTheSourceGoOnUnchanged) {
  ASSERT_EQ(S_OK, Start());
  // The filter is itself a sink for the source, so reports enter here and go on to the consumer's
  // sink, while Continue and Abort go the other way.
  IInternetProtocolSink* sink = nullptr;
  ASSERT_EQ(S_OK, m_filter->QueryInterface(IID_IInternetProtocolSink, (void**)&sink));
  PROTOCOLDATA data = {0, 7, nullptr, 0};
  EXPECT_EQ(S_OK, sink->Switch(&data));
  EXPECT_EQ(S_OK, sink->ReportProgress(14, WSTR("C:\\cache\\file")));
  EXPECT_EQ(S_OK, sink->ReportData(5, 10, 20));
  EXPECT_EQ(S_OK, sink->ReportResult(S_OK, 0, WSTR("done")));
  EXPECT_EQ(S_OK, m_filter->Continue(&data));
  EXPECT_EQ(S_OK, m_filter->Abort(kAbortReason, 3));
  EXPECT_EQ((Calls{"Sink.Switch(7)", "Sink.ReportProgress(14,C:\\cache\\file)",
                   "Sink.ReportData(5,10,20)", "Sink.ReportResult(0x00000000,0,done)",
                   "Source.Continue(7)", "Source.Abort(" + Hex(kAbortReason) + ",3)"}),
            m_log.Take());
  sink->Release();
}

TEST_F(FilterObject, AfterTerminateTheSinkIsGoneAndReadsReportNothing) {
  ASSERT_EQ(S_OK, Start());
  EXPECT_EQ(1u, m_sink.Refs());
  EXPECT_EQ(S_OK, m_filter->Terminate(0));
  EXPECT_EQ(0u, m_sink.Refs());
  EXPECT_EQ(Calls{"Source.Terminate(0)"}, m_log.Take());
  IInternetProtocolSink* sink = nullptr;
  ASSERT_EQ(S_OK, m_filter->QueryInterface(IID_IInternetProtocolSink, (void**)&sink));
  EXPECT_EQ(E_FAIL, sink->ReportData(1, 1, 1));
  sink->Release();
  // Terminate drops the sink but keeps the source usable, so data can still be read.
  m_source.Script({{S_FALSE, "x"}});
  EXPECT_EQ(" x ", ReadToEnd());
  EXPECT_EQ(Calls{kRead}, m_log.Take());  // no progress without a sink
}

// Calls that need a partner give E_FAIL until Start, unsupported ones give E_NOTIMPL, and the lock
// calls succeed with nothing to lock.
TEST_F(FilterObject, CallsBeforeStart) {
  PROTOCOLDATA data = {};
  EXPECT_EQ(E_FAIL, m_filter->Continue(&data));
  EXPECT_EQ(E_FAIL, m_filter->Abort(kAbortReason, 0));
  EXPECT_EQ(E_FAIL, m_filter->Terminate(0));
  EXPECT_EQ(E_FAIL, Read().hr);
  EXPECT_EQ(E_NOTIMPL, m_filter->Suspend());
  EXPECT_EQ(E_NOTIMPL, m_filter->Resume());
  LARGE_INTEGER move = {};
  EXPECT_EQ(E_NOTIMPL, m_filter->Seek(move, 0, nullptr));
  EXPECT_EQ(S_OK, m_filter->LockRequest(0));
  EXPECT_EQ(S_OK, m_filter->UnlockRequest());
  IInternetProtocolSink* sink = nullptr;
  ASSERT_EQ(S_OK, m_filter->QueryInterface(IID_IInternetProtocolSink, (void**)&sink));
  EXPECT_EQ(E_FAIL, sink->Switch(&data));
  EXPECT_EQ(E_FAIL, sink->ReportProgress(1, WSTR("x")));
  EXPECT_EQ(E_FAIL, sink->ReportResult(S_OK, 0, nullptr));
  sink->Release();
  EXPECT_EQ(Calls{}, m_log.Take());
}

TEST_F(FilterObject, StartRefusals) {
  EXPECT_EQ(E_INVALIDARG, Start(PI_FORCE_ASYNC));  // not in filter mode
  PROTOCOLFILTERDATA noSource = {sizeof(PROTOCOLFILTERDATA), nullptr, nullptr, nullptr, 0};
  EXPECT_EQ(E_INVALIDARG, m_filter->Start(nullptr, &m_sink, nullptr, PI_FILTER_MODE,
                                          reinterpret_cast<HANDLE_PTR>(&noSource)));
  EXPECT_EQ(E_INVALIDARG, m_filter->Start(nullptr, &m_sink, nullptr, PI_FILTER_MODE, 0));
  EXPECT_EQ(0u, m_sink.Refs());
  EXPECT_EQ(0u, m_source.Refs());
  EXPECT_EQ(E_FAIL, Read().hr);
}

TEST_F(FilterObject, SecondStartLetsGoOfTheFirstPage) {
  ASSERT_EQ(S_OK, Start());
  m_source.Script({{S_OK, "first"}});
  Read();
  ASSERT_EQ(S_OK, Start());
  // Source and sink are the same objects as before, so a count of 1, not 2, shows that the first
  // Start's references were released.
  EXPECT_EQ(1u, m_sink.Refs());
  EXPECT_EQ(1u, m_source.Refs());
  m_source.Script({{S_FALSE, "second"}});
  EXPECT_EQ(" second ", ReadToEnd());
}

TEST_F(FilterObject, ReleaseWithoutTerminateReleasesBothPartners) {
  ASSERT_EQ(S_OK, Start());
  m_filter->Release();
  m_filter = nullptr;
  EXPECT_EQ(0u, m_sink.Refs());
  EXPECT_EQ(0u, m_source.Refs());
}

TEST_F(FilterObject, ServesExactlyItsFourInterfaces) {
  struct Case {
    const IID* iid;
    bool served;
  };
  const Case cases[] = {{&IID_IUnknown, true},
                        {&IID_IInternetProtocol, true},
                        {&IID_IInternetProtocolRoot, true},
                        {&IID_IInternetProtocolSink, true},
                        {&IID_IDispatch, false},
                        {&IID_IClassFactory, false}};
  // By COM's identity rule, asking any interface of an object for IUnknown gives the same pointer,
  // so this one is the yardstick for the loop.
  IUnknown* identity = nullptr;
  ASSERT_EQ(S_OK, m_filter->QueryInterface(IID_IUnknown, (void**)&identity));
  for (const Case& c : cases) {
    void* face = nullptr;
    EXPECT_EQ(c.served ? S_OK : E_NOINTERFACE, m_filter->QueryInterface(*c.iid, &face));
    EXPECT_EQ(c.served, face != nullptr);
    if (face != nullptr) {
      IUnknown* back = nullptr;
      // The cast holds because every COM interface begins with IUnknown's methods.
      static_cast<IUnknown*>(face)->QueryInterface(IID_IUnknown, (void**)&back);
      EXPECT_EQ(identity, back);
      back->Release();
      static_cast<IUnknown*>(face)->Release();
    }
  }
  identity->Release();
  EXPECT_EQ(E_POINTER, m_filter->QueryInterface(IID_IUnknown, nullptr));
}

}  // namespace
