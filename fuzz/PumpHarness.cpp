#include "PumpHarness.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "BlockPage.h"
#include "CodePage.h"
#include "ListOrderScan.h"
#include "Keywords.h"
#include "support/FilterObject.h"
#include "support/FakeUnknown.h"

namespace {

constexpr ULONG kChunk = 2048;
constexpr HRESULT kDownloadFailure = static_cast<HRESULT>(0x800C0008U);
constexpr HRESULT kOtherSuccess = 2;  // neither S_OK nor S_FALSE: taken as S_OK

enum StepKind : uint8_t {
  kDeliver,         // S_OK with bytes
  kDeliverEnd,      // S_FALSE with bytes
  kPending,         // E_PENDING
  kFail,            // E_FAIL
  kDownloadFail,    // a network failure
  kDeliverOther,    // another success code with bytes
  kOverReport,      // S_OK with a count beyond what was asked
  kPendingJunk,     // E_PENDING with bytes that are not of the page
  kEmpty,           // S_OK with no bytes
  kReportData,      // the source reports through the filter's sink
  kTerminate,       // the consumer terminates mid-page
  kKinds
};

struct Step {
  StepKind kind;
  uint16_t length;
  ULONG consumerSize;
};

// What the source gave on one Read.
struct Answer {
  HRESULT hr = S_OK;
  ULONG counted = 0;      // what it reported
  const uint8_t* bytes = nullptr;  // what it wrote
  ULONG written = 0;
};

// Plays queued answers, then the rest of the page, then the end. Allocates
// nothing while the filter runs.
class CFakeScriptedSource : public CFakeUnknown<IInternetProtocol> {
 public:
  CFakeScriptedSource(const uint8_t* page, size_t pageSize, const std::vector<Step>& answers)
      : m_page(page), m_pageSize(pageSize), m_answers(answers) {
    std::memset(m_junk, 0xA5, sizeof m_junk);
    // Room for every answer the source can give, so Read never allocates.
    m_given.reserve(answers.size() + 2 * (pageSize / kChunk) + 64);
  }

  void Queue(size_t count) { m_queued += count; }
  // The answer of the i-th Read.
  const Answer& Given(size_t i) const { return m_given[i]; }
  size_t Reads() const { return m_reads; }
  size_t Terminates() const { return m_terminates; }
  bool BadRequest() const { return m_badRequest; }

  HRESULT STDMETHODCALLTYPE Start(LPCWSTR, IInternetProtocolSink*, IInternetBindInfo*, DWORD,
                                  HANDLE_PTR) override {
    m_badRequest = true;
    return E_UNEXPECTED;
  }
  HRESULT STDMETHODCALLTYPE Continue(PROTOCOLDATA*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Abort(HRESULT, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Terminate(DWORD) override {
    ++m_terminates;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Suspend() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE LockRequest(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRequest() override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    ++m_reads;
    if (cb != kChunk || pv == nullptr || pcbRead == nullptr) m_badRequest = true;
    const Answer answer = Next();
    if (m_given.size() < m_given.capacity()) {
      m_given.push_back(answer);
    } else {
      m_badRequest = true;  // more reads than a page can take
    }
    if (answer.written > 0 && pv != nullptr) {
      std::memcpy(pv, answer.bytes, std::min<ULONG>(answer.written, cb));
    }
    if (pcbRead != nullptr) *pcbRead = answer.counted;
    return answer.hr;
  }

 private:
  Answer Deliver(HRESULT hr, size_t want) {
    Answer a;
    a.hr = hr;
    a.bytes = m_page + m_position;
    a.written = static_cast<ULONG>(std::min(want, m_pageSize - m_position));
    a.counted = a.written;
    m_position += a.written;
    return a;
  }

  Answer Next() {
    if (m_next < m_queued) {
      const Step& step = m_answers[m_next++];
      const size_t want = step.length % (kChunk + 1);
      Answer a;
      switch (step.kind) {
        case kDeliver: return Deliver(S_OK, want);
        case kDeliverEnd: return Deliver(S_FALSE, want);
        case kDeliverOther: return Deliver(kOtherSuccess, want);
        case kEmpty: return Deliver(S_OK, 0);
        case kOverReport:
          // The buffer is filled whole, so what the filter keeps of it is known.
          if (m_pageSize - m_position >= kChunk) {
            a = Deliver(S_OK, kChunk);
          } else {
            a.bytes = m_junk;
            a.written = kChunk;
          }
          a.counted = kChunk + 1 + step.length;
          return a;
        case kPending: a.hr = E_PENDING; return a;
        case kFail: a.hr = E_FAIL; return a;
        case kDownloadFail: a.hr = kDownloadFailure; return a;
        case kPendingJunk:
          a.hr = E_PENDING;
          a.bytes = m_junk;
          a.written = a.counted = static_cast<ULONG>(want);
          return a;
        default: break;  // not an answer: never queued
      }
    }
    if (m_position < m_pageSize) return Deliver(S_OK, kChunk);
    return Deliver(S_FALSE, 0);
  }

  const uint8_t* m_page;
  size_t m_pageSize;
  size_t m_position = 0;
  const std::vector<Step>& m_answers;
  size_t m_queued = 0;
  size_t m_next = 0;
  std::vector<Answer> m_given;
  size_t m_reads = 0;
  size_t m_terminates = 0;
  bool m_badRequest = false;
  uint8_t m_junk[kChunk];
};

class CFakeCountingSink : public CFakeUnknown<IInternetProtocolSink> {
 public:
  size_t progress = 0;
  bool badProgress = false;
  size_t dataReports = 0;
  DWORD lastFlags = 0;
  ULONG lastProgress = 0;

  HRESULT STDMETHODCALLTYPE Switch(PROTOCOLDATA*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReportProgress(ULONG status, LPCWSTR text) override {
    ++progress;
    static const WCHAR kType[] = WSTR("text/html");
    bool same = status == BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE && text != nullptr;
    for (size_t i = 0; same && i < sizeof kType / sizeof kType[0]; ++i) same = text[i] == kType[i];
    if (!same) badProgress = true;
    return E_FAIL;  // ignored by the filter
  }
  HRESULT STDMETHODCALLTYPE ReportData(DWORD flags, ULONG progressNow, ULONG) override {
    ++dataReports;
    lastFlags = flags;
    lastProgress = progressNow;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReportResult(HRESULT, DWORD, LPCWSTR) override { return S_OK; }
};

// The road of a page, written from its description: what the consumer must
// receive for the answers the source gave.
class CPageModel {
 public:
  bool finished = false;
  bool sourceEnded = false;  // the source has answered S_FALSE
  std::string output;

  void Apply(const Answer& answer) {
    // Bytes that come with E_PENDING are page data as well.
    ULONG delivered = std::min<ULONG>(answer.counted, kChunk);
    if (delivered > 0) {
      std::string chunk;
      if (m_wide && m_carry) chunk += static_cast<char>(m_carried);
      chunk.append(reinterpret_cast<const char*>(answer.bytes), delivered);
      m_carry = false;
      if (m_first) {
        if (chunk.size() >= 2 && uint8_t(chunk[0]) == 0xFF && uint8_t(chunk[1]) == 0xFE) {
          m_wide = true;
          chunk.erase(0, 2);
        } else if (IsTextUnicode(chunk.data(), static_cast<int>(chunk.size() & ~size_t(1)),
                                 nullptr)) {
          m_wide = true;
        }
        Write(" ");
        m_first = false;
      }
      Scan(chunk);
    }
    if (answer.hr == S_FALSE) {
      sourceEnded = true;
      Write(" ");
      Finish();
    }
  }

  // What one Fetch of size bytes must answer, given what was read out so far:
  // only closed blocks are readable, S_OK when the buffer is filled, S_FALSE
  // once finished and drained.
  bool QueueFinished() const { return m_queueFinished; }
  bool Readable(size_t received) const { return m_closed > received; }

  HRESULT Fetch(ULONG size, size_t received, ULONG* count) const {
    const size_t available = m_closed - received;
    if (available >= size && (size > 0 || available > 0)) {
      *count = size;
      return S_OK;
    }
    *count = static_cast<ULONG>(available);
    if (m_queueFinished) return S_FALSE;
    return available > 0 ? S_OK : E_PENDING;
  }

 private:
  void Scan(std::string chunk) {
    std::string text;
    if (m_wide) {
      if (chunk.size() % 2 != 0) {
        m_carry = true;
        m_carried = static_cast<uint8_t>(chunk.back());
        chunk.pop_back();
      }
      std::basic_string<WCHAR> units;
      for (size_t i = 0; i + 1 < chunk.size(); i += 2) {
        WCHAR unit = static_cast<WCHAR>(uint8_t(chunk[i]) | (uint8_t(chunk[i + 1]) << 8));
        if (unit == 0) break;
        units += unit;
      }
      // Room to spare: a text longer than two bytes a unit counts as failed.
      std::string narrow(4 * units.size() + 8, '\0');
      int n = WideCharToMultiByte(CP_ACP, 0, units.c_str(), static_cast<int>(units.size() + 1),
                                  &narrow[0], static_cast<int>(narrow.size()), nullptr, nullptr);
      if (n > 0 && size_t(n) <= 2 * units.size() + 2) text = narrow.c_str();
    } else {
      text = chunk.c_str();
    }
    // The page is blocked by the first chunk whose text completes a keyword
    // of the text so far, and named by the lowest index found in it: that
    // text had none before this chunk, so what it has now, this chunk made.
    // Only what may end in this chunk is searched again, from a character
    // boundary that the walk over the whole text gives.
    int hit = -1;
    if (!text.empty()) {
      size_t longest = 0;
      for (int i = 0; i < g_keywords.GetSize(); ++i) {
        longest = std::max<size_t>(longest, g_keywords[i].GetLength());
      }
      const size_t before = m_text.size();
      m_text += text;
      const size_t from = std::min(before, before + 1 > longest ? before + 1 - longest : 0);
      const char* end = m_text.data() + m_text.size();
      for (;;) {
        const size_t next = m_boundary + AnsiCharLength(m_text.data() + m_boundary, end);
        if (next > from) break;
        m_boundary = next;
      }
      hit = FindFirstKeyword(g_keywords, m_text.data() + m_boundary, m_text.size() - m_boundary);
    }
    if (hit < 0) {
      Write(text);
    } else {
      Write(CBlockPage(g_keywords[hit]).Page().GetString());
      Finish();
    }
  }

  // The queue's packing: a write that does not fit closes the block before it.
  void Write(const std::string& text) {
    output += text;
    if (m_blockOpen && m_fill + text.size() <= kChunk) {
      m_fill += text.size();
    } else {
      if (m_blockOpen) m_closed += m_fill;
      m_blockOpen = true;
      m_fill = text.size();
      m_queueFinished = false;
    }
  }
  void Finish() {
    if (m_blockOpen) m_closed += m_fill;
    m_blockOpen = false;
    m_fill = 0;
    m_queueFinished = true;
    finished = true;
  }

  bool m_blockOpen = false;
  size_t m_fill = 0;
  size_t m_closed = 0;  // bytes in closed blocks, readable
  bool m_queueFinished = false;
  bool m_first = true;
  bool m_wide = false;
  std::string m_text;     // the page's text so far, as the consumer would receive it
  size_t m_boundary = 0;  // a character boundary of m_text, walked from its start
  bool m_carry = false;
  uint8_t m_carried = 0;
};

class CReader {
 public:
  CReader(const uint8_t* data, size_t size) : m_p(data), m_end(data + size) {}
  uint8_t Byte() { return m_p < m_end ? *m_p++ : 0; }
  const uint8_t* Take(size_t n, size_t* got) {
    *got = std::min<size_t>(n, m_end - m_p);
    const uint8_t* at = m_p;
    m_p += *got;
    return at;
  }
  const uint8_t* Rest(size_t* got) { return Take(m_end - m_p, got); }

 private:
  const uint8_t* m_p;
  const uint8_t* m_end;
};

ULONG ConsumerSize(uint8_t code) {
  return code < 200 ? code : 200 + (code - 200) * 97u;  // 0..199, then up to 5535
}

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

class CPumpRun {
 public:
  CPumpRun(const uint8_t* data, size_t size, const PumpOptions& options) : m_options(options) {
    CReader in(data, size);
    m_flags = in.Byte();
    g_keywords.RemoveAll();
    const int keywords = in.Byte() % 6;
    for (int i = 0; i < keywords; ++i) {
      size_t got = 0;
      const uint8_t* bytes = in.Take(in.Byte() % 9, &got);
      g_keywords.Add(CString(reinterpret_cast<const char*>(bytes), got));
    }
    RebuildKeywordMatcher();
    const size_t steps = in.Byte();
    for (size_t i = 0; i < steps; ++i) {
      Step step;
      step.kind = static_cast<StepKind>(in.Byte() % kKinds);
      step.length = static_cast<uint16_t>(in.Byte() | (in.Byte() << 8));
      step.consumerSize = ConsumerSize(in.Byte());
      m_steps.push_back(step);
      if (step.kind != kReportData && step.kind != kTerminate) m_answers.push_back(step);
    }
    m_page = in.Rest(&m_pageSize);
  }

  PumpResult Run() {
    CFakeScriptedSource source(m_page, m_pageSize, m_answers);
    CFakeCountingSink sink;
    m_source = &source;
    m_sink = &sink;
    m_protocol = CFilterObject::Create();

    Drive();

    if (m_protocol != nullptr) {
      Call("Terminate", [&] { return m_protocol->Terminate(0); });
      Call("Release", [&] { return static_cast<HRESULT>(m_protocol->Release()); });
    }
    m_protocol = nullptr;
    if (source.Refs() != 0) Fail("the source is still referenced after the last Release");
    if (sink.Refs() != 0) Fail("the consumer's sink is still referenced after the last Release");
    if (source.BadRequest()) Fail("the source was asked for something other than 2048 bytes");
    if (sink.badProgress) Fail("a progress report other than 22, text/html");
    m_result.sourceReads = source.Reads();
    m_result.received = m_received.size();
    return m_result;
  }

 private:
  void Enter() {
    if (m_options.around != nullptr) m_options.around(true);
  }
  void Leave() {
    if (m_options.around != nullptr) m_options.around(false);
  }
  // One call into the filter: interfaces never throw, so an exception that
  // gets out is a finding.
  template <typename F>
  HRESULT Call(const char* what, F call) {
    Enter();
    try {
      HRESULT hr = call();
      Leave();
      return hr;
    } catch (...) {
      Leave();
      Fail(std::string(what) + " let an exception escape");
      return E_UNEXPECTED;
    }
  }
  void Fail(const std::string& what) {
    if (m_result.failure.empty()) m_result.failure = what;
  }
  // An injected allocation failure ends the page; anything else is a finding.
  bool OutOfMemory(HRESULT hr) {
    if (hr != E_OUTOFMEMORY || !m_options.outOfMemoryEnds) return false;
    m_result.endedOutOfMemory = true;
    return true;
  }

  void Drive() {
    const bool filterMode = (m_flags & 1) == 0;
    const bool withSource = (m_flags & 2) == 0;
    const bool withSink = (m_flags & 4) == 0;
    PROTOCOLFILTERDATA filterData = {sizeof(PROTOCOLFILTERDATA), nullptr,
                                     withSource ? m_source : nullptr, nullptr, 0};
    HRESULT hr = Call("Start", [&] {
      return m_protocol->Start(WSTR("http://example.test/"), withSink ? m_sink : nullptr, nullptr,
                               filterMode ? PI_FILTER_MODE : 0,
                               reinterpret_cast<HANDLE_PTR>(&filterData));
    });
    if (!m_result.failure.empty()) return;
    if (OutOfMemory(hr)) return;
    if (!filterMode || !withSource) {
      if (hr != E_INVALIDARG) return Fail("a refused Start answered " + Hex(hr));
      if (m_source->Refs() != 0 || m_sink->Refs() != 0) return Fail("a refused Start kept a reference");
      ULONG count = 77;
      uint8_t buffer[8];
      hr = Call("Read", [&] { return m_protocol->Read(buffer, sizeof buffer, &count); });
      if (SUCCEEDED(hr) || hr == E_PENDING) Fail("Read before a successful Start answered " + Hex(hr));
      if (m_source->Reads() != 0 || m_sink->progress != 0) Fail("Read before Start reached a partner");
      return;
    }
    if (hr != S_OK) return Fail("Start answered " + Hex(hr));
    m_sinkHeld = withSink;

    for (size_t i = 0; i < m_steps.size() && !m_done; ++i) {
      const Step& step = m_steps[i];
      if (step.kind == kReportData) {
        ReportData(step);
      } else if (step.kind == kTerminate) {
        TerminateNow();
      } else {
        m_source->Queue(1);
        ReadOnce(step.consumerSize);
      }
      if (!m_result.failure.empty() || m_result.endedOutOfMemory) return;
    }
    // Drain: bounded by one read per output byte and per chunk of the page.
    const size_t bound = m_pageSize / kChunk + m_steps.size() + 8 * 1024 + 16;
    for (size_t i = 0; i < bound && !m_done; ++i) {
      ReadOnce(4096);
      if (!m_result.failure.empty() || m_result.endedOutOfMemory) return;
    }
    if (!m_done) return Fail("the page never ended");
    // Once ended, it stays ended and leaves the source alone.
    const size_t reads = m_source->Reads();
    ULONG count = 9;
    uint8_t buffer[16];
    hr = Call("Read", [&] { return m_protocol->Read(buffer, sizeof buffer, &count); });
    if (!m_result.failure.empty()) return;
    if (OutOfMemory(hr)) return;
    if (hr != S_FALSE || count != 0) Fail("a Read after the end answered " + Hex(hr));
    DrainedAsModelled(reads, m_source->Reads() - reads, 0);
  }

  void ReportData(const Step& step) {
    IInternetProtocolSink* face = nullptr;
    m_protocol->QueryInterface(IID_IInternetProtocolSink, reinterpret_cast<void**>(&face));
    if (face == nullptr) return Fail("no sink face");
    const size_t before = m_sink->dataReports;
    HRESULT hr = Call("ReportData", [&] { return face->ReportData(step.length, step.consumerSize, 0); });
    face->Release();
    if (!m_result.failure.empty()) return;
    if (m_sinkHeld) {
      if (hr != S_OK || m_sink->dataReports != before + 1 || m_sink->lastFlags != step.length ||
          m_sink->lastProgress != step.consumerSize) {
        Fail("ReportData was not passed on unchanged");
      }
    } else if (hr != E_FAIL || m_sink->dataReports != before) {
      Fail("ReportData without a consumer's sink answered " + Hex(hr));
    }
  }

  void TerminateNow() {
    const size_t before = m_source->Terminates();
    HRESULT hr = Call("Terminate", [&] { return m_protocol->Terminate(0); });
    if (!m_result.failure.empty()) return;
    if (hr != S_OK || m_source->Terminates() != before + 1) Fail("Terminate was not passed on");
    if (m_sink->Refs() != 0) Fail("Terminate kept the consumer's sink");
    m_sinkHeld = false;
  }

  void ReadOnce(ULONG size) {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);  // exact size: overruns show
    const size_t readsBefore = m_source->Reads();
    const size_t progressBefore = m_sink->progress;
    const ULONG kUntouched = 0xDEADBEEF;
    ULONG count = kUntouched;
    HRESULT hr = Call("Read", [&] { return m_protocol->Read(buffer.get(), size, &count); });
    if (!m_result.failure.empty()) return;
    if (OutOfMemory(hr)) return;

    // The source is pulled while the page goes on, a read brought bytes with
    // S_OK and nothing is ready for the consumer yet.
    const size_t pulls = m_source->Reads() - readsBefore;
    size_t used = 0;
    while (!m_model.QueueFinished()) {
      if (used == pulls) return Fail("Read stopped pulling the source after " + std::to_string(pulls));
      const Answer& answer = m_source->Given(readsBefore + used++);
      if (FAILED(answer.hr) && answer.hr != E_PENDING) {
        if (used != pulls) return Fail("Read pulled the source after its failure");
        if (hr != answer.hr) return Fail("the source's failure became " + Hex(hr));
        if (count != kUntouched) return Fail("a failed Read touched the count");
        if (m_sink->progress != progressBefore) return Fail("a failed Read reported progress");
        return;
      }
      m_model.Apply(answer);
      const ULONG delivered = std::min<ULONG>(answer.counted, kChunk);
      if (answer.hr != S_OK || delivered == 0 || m_model.Readable(m_received.size())) break;
    }
    // After the block page the rest of the source is read and dropped, until
    // it ends or has nothing for now, so that its download completes.
    if (!DrainedAsModelled(readsBefore, pulls, used)) return;
    if (m_sink->progress != progressBefore + (m_sinkHeld ? 1 : 0)) {
      return Fail("Read did not report progress exactly once");
    }
    if (hr != S_OK && hr != S_FALSE && hr != E_PENDING) return Fail("Read answered " + Hex(hr));
    if (count > size) return Fail("Read counted more than the buffer holds");
    ULONG expectedCount = 0;
    const HRESULT expectedHr = m_model.Fetch(size, m_received.size(), &expectedCount);
    if (hr != expectedHr || count != expectedCount) {
      return Fail("Read answered " + Hex(hr) + " with " + std::to_string(count) + " bytes, not " +
                  Hex(expectedHr) + " with " + std::to_string(expectedCount));
    }
    m_received.append(reinterpret_cast<const char*>(buffer.get()), count);
    const std::string& expected = m_model.output;
    if (m_received.size() > expected.size() ||
        expected.compare(0, m_received.size(), m_received) != 0) {
      return Fail("the consumer received other bytes than the model gives (at byte " +
                  std::to_string(Mismatch()) + ")");
    }
    if (m_model.finished && hr == E_PENDING && m_received.size() < expected.size()) {
      return Fail("E_PENDING although the page is complete");
    }
    if (hr == S_FALSE) {
      if (!m_model.finished) return Fail("S_FALSE before the page ended");
      if (m_received != expected) return Fail("S_FALSE before everything was delivered");
      m_done = true;
    }
  }

  bool DrainedAsModelled(size_t readsBefore, size_t pulls, size_t used) {
    if (m_model.QueueFinished() && !m_model.sourceEnded) {
      for (;;) {
        if (used == pulls) {
          Fail("Read stopped draining the source after " + std::to_string(pulls));
          return false;
        }
        const Answer& answer = m_source->Given(readsBefore + used++);
        if (answer.hr == S_FALSE) {
          m_model.sourceEnded = true;
          break;
        }
        if (answer.hr != S_OK || answer.counted == 0) break;
      }
    }
    if (used != pulls) {
      Fail("Read pulled the source " + std::to_string(pulls) + " times, not " +
           std::to_string(used));
      return false;
    }
    return true;
  }

  size_t Mismatch() const {
    const std::string& expected = m_model.output;
    size_t i = 0;
    while (i < m_received.size() && i < expected.size() && m_received[i] == expected[i]) ++i;
    return i;
  }

  const PumpOptions& m_options;
  uint8_t m_flags = 0;
  std::vector<Step> m_steps;
  std::vector<Step> m_answers;  // the steps the source plays, in order
  const uint8_t* m_page = nullptr;
  size_t m_pageSize = 0;

  CFakeScriptedSource* m_source = nullptr;
  CFakeCountingSink* m_sink = nullptr;
  IInternetProtocol* m_protocol = nullptr;
  bool m_sinkHeld = false;
  bool m_done = false;
  CPageModel m_model;
  std::string m_received;
  PumpResult m_result;
};

}  // namespace

PumpResult RunPump(const uint8_t* data, size_t size, const PumpOptions& options) {
  PumpResult result;
  {
    CPumpRun run(data, size, options);
    result = run.Run();
  }
  g_keywords = CStringArray();  // its memory too, so a run leaves nothing behind
  RebuildKeywordMatcher();  return result;
}
