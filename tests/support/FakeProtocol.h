// Fakes of the filter's two partners: the source protocol and the consumer's
// sink. Every call is written to one shared log as "Partner.Call(args)", so a
// test states per step exactly which calls must arrive, in order.
#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "Platform.h"
#include "support/FakeUnknown.h"

// One log is passed by reference to both partners, so calls to the source and to the sink keep
// their order relative to each other. It must outlive the fakes that write to it.
class CCallLog {
 public:
  void Add(const std::string& call) { m_calls.push_back(call); }
  // The calls logged since the last Take.
  std::vector<std::string> Take() {
    std::vector<std::string> calls;
    calls.swap(m_calls);
    return calls;
  }

 private:
  std::vector<std::string> m_calls;
};

// Keeps the low byte of each unit, which is exact for ASCII only: 0x4E2D would come out as 0x2D, a
// '-'. Null gives the same empty string as empty text.
inline std::string Narrow(LPCWSTR text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out += static_cast<char>(*text);
  return out;
}

// Eight digits with leading zeros, so E_UNEXPECTED reads 0x8000FFFF. The ten characters and the
// NUL fit the buffer.
inline std::string Hex(HRESULT hr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(hr));
  return buffer;
}

// A source protocol that plays a script of Read answers.
class CFakeSourceProtocol : public CFakeUnknown<IInternetProtocol> {
 public:
  // One Read's whole reply: bytes are delivered along with hr whatever its value, so data can
  // arrive together with S_FALSE or an error code.
  struct Answer {
    HRESULT hr;
    std::string bytes;
  };

  explicit CFakeSourceProtocol(CCallLog& log) : m_log(log) {}
  // Answers are appended, so a test can extend the script between steps without losing those not
  // yet read.
  void Script(std::initializer_list<Answer> answers) {
    m_answers.insert(m_answers.end(), answers.begin(), answers.end());
  }
  bool ScriptDone() const { return m_answers.empty(); }

  HRESULT STDMETHODCALLTYPE Start(LPCWSTR, IInternetProtocolSink*, IInternetBindInfo*, DWORD,
                                  HANDLE_PTR) override {
    m_log.Add("Source.Start");
    return E_UNEXPECTED;
  }
  HRESULT STDMETHODCALLTYPE Continue(PROTOCOLDATA* data) override {
    // A null data pointer logs as 0 and cannot be told from a state of 0.
    m_log.Add("Source.Continue(" + std::to_string(data != nullptr ? data->dwState : 0) + ")");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Abort(HRESULT reason, DWORD options) override {
    m_log.Add("Source.Abort(" + Hex(reason) + "," + std::to_string(options) + ")");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Terminate(DWORD options) override {
    m_log.Add("Source.Terminate(" + std::to_string(options) + ")");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Suspend() override { return Unexpected("Suspend"); }
  HRESULT STDMETHODCALLTYPE Resume() override { return Unexpected("Resume"); }
  // The count is zeroed first, so every early return reports no bytes. An answer is taken off the
  // script before its size is checked and is never split: with cb = 4, a 5-byte answer is used up,
  // pv stays unwritten and the call returns E_UNEXPECTED. An answer of exactly cb bytes is
  // delivered.
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    m_log.Add("Source.Read(" + std::to_string(cb) + ")");
    *pcbRead = 0;
    if (m_answers.empty()) return Unexpected("Read beyond the script");
    Answer answer = m_answers.front();
    m_answers.pop_front();
    if (answer.bytes.size() > cb) return Unexpected("Read: script delivers more than asked");
    answer.bytes.copy(static_cast<char*>(pv), answer.bytes.size());
    *pcbRead = static_cast<ULONG>(answer.bytes.size());
    return answer.hr;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override {
    return Unexpected("Seek");
  }
  HRESULT STDMETHODCALLTYPE LockRequest(DWORD) override { return Unexpected("LockRequest"); }
  HRESULT STDMETHODCALLTYPE UnlockRequest() override { return Unexpected("UnlockRequest"); }

 private:
  // The line goes into the same log as the ordinary calls, so a test comparing the log notices the
  // stray call even if the caller ignores E_UNEXPECTED.
  HRESULT Unexpected(const char* what) {
    m_log.Add(std::string("Source.UNEXPECTED ") + what);
    return E_UNEXPECTED;
  }

  CCallLog& m_log;
  std::deque<Answer> m_answers;
};

// The consumer's sink: logs every report and answers S_OK.
class CFakeConsumerSink : public CFakeUnknown<IInternetProtocolSink> {
 public:
  explicit CFakeConsumerSink(CCallLog& log) : m_log(log) {}

  HRESULT STDMETHODCALLTYPE Switch(PROTOCOLDATA* data) override {
    m_log.Add("Sink.Switch(" + std::to_string(data != nullptr ? data->dwState : 0) + ")");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReportProgress(ULONG status, LPCWSTR text) override {
    m_log.Add("Sink.ReportProgress(" + std::to_string(status) + "," + Narrow(text) + ")");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReportData(DWORD flags, ULONG progress, ULONG maximum) override {
    m_log.Add("Sink.ReportData(" + std::to_string(flags) + "," + std::to_string(progress) + "," +
              std::to_string(maximum) + ")");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReportResult(HRESULT hr, DWORD error, LPCWSTR text) override {
    m_log.Add("Sink.ReportResult(" + Hex(hr) + "," + std::to_string(error) + "," + Narrow(text) +
              ")");
    return S_OK;
  }

 private:
  CCallLog& m_log;
};
