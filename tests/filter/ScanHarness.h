// Drives the filter's scan operations directly, with a queue of its own, and
// reads back what a consumer would receive.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CorvanePP.h"
#include "Keywords.h"

class CScanHarness : public CCorvanePP {
 public:
  CScanHarness() { m_pQueue = std::make_unique<CBlockQueue>(kBlockSize); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return InternalQueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  void SetWide(bool wide) { m_bWideText = wide; }
  bool CarryPending() const { return m_bCarryPending; }
  BYTE Carried() const { return m_chCarried; }
  bool Finished() const { return m_pQueue->IsFinished(); }

  // Hands bytes to FilterChunk in a buffer with the two spare bytes behind.
  HRESULT Chunk(const std::string& bytes) {
    std::vector<BYTE> buffer(bytes.begin(), bytes.end());
    buffer.resize(bytes.size() + 2, 0xEE);
    return FilterChunk(buffer.data(), static_cast<ULONG>(bytes.size()));
  }

  // Everything readable so far; finishes the queue first when asked.
  std::string Output(bool finish = true) {
    if (finish && !m_pQueue->IsFinished()) m_pQueue->Finish();
    std::string out;
    char buffer[4096];
    ULONG count = 0;
    HRESULT hr;
    do {
      hr = m_pQueue->Fetch(buffer, sizeof buffer, &count);
      out.append(buffer, count);
    } while (hr == S_OK);
    return out;
  }
};

// Sets g_keywords and the matcher built from it for one test, and marks the
// list loaded so that Start never touches a keyword database; restores all
// three afterwards.
class CKeywordsScope {
 public:
  explicit CKeywordsScope(const std::vector<std::string>& keywords)
      : m_saved(g_keywords), m_bWasLoaded(g_keywordsLoaded.load()) {
    g_keywords.RemoveAll();
    for (const std::string& k : keywords) g_keywords.Add(CString(k.data(), k.size()));
    RebuildKeywordMatcher();
    g_keywordsLoaded.store(true);
  }
  ~CKeywordsScope() {
    g_keywords = m_saved;
    RebuildKeywordMatcher();
    g_keywordsLoaded.store(m_bWasLoaded);
  }
  CKeywordsScope(const CKeywordsScope&) = delete;
  CKeywordsScope& operator=(const CKeywordsScope&) = delete;

 private:
  CStringArray m_saved;
  bool m_bWasLoaded;
};
