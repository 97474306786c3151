#include "KeywordListHolder.h"

#include <new>

#include "CodePage.h"
#include "Keywords.h"
#include "MessageBoxHook.h"

namespace {

// The store reports a database it cannot use in a message box; here that
// text is the reason of the failed load. Written only under m_loading.
std::string g_storeWarning;

int WINAPI CaptureWarning(HWND, LPCSTR text, LPCSTR, UINT) {
  g_storeWarning = AnsiToUtf8(text != nullptr ? text : "");
  if (g_storeWarning.empty()) g_storeWarning = "the keyword database cannot be read";
  return IDOK;
}

class CWarningCapture {
 public:
  CWarningCapture() : m_saved(g_pfnMessageBox) {
    g_storeWarning.clear();
    g_pfnMessageBox = CaptureWarning;
  }
  ~CWarningCapture() { g_pfnMessageBox = m_saved; }

 private:
  MessageBoxFunction m_saved;
};

}  // namespace

bool CKeywordListHolder::Load(std::string& reason) {
  std::lock_guard<std::mutex> loading(m_loading);
  std::shared_ptr<const CKeywordSet> fresh;
  try {
    CWarningCapture capture;
    // The store leaves its list as it was when it fails: start from nothing,
    // so what is there afterwards is this database's list or no list.
    g_keywords = CStringArray();
    LoadKeywords();
    if (!g_storeWarning.empty()) {
      return Fail(g_storeWarning + " (" + AnsiToUtf8(KeywordDatabasePath().GetString()) + ")", reason);
    }
    fresh = CKeywordSet::Build(g_keywords);
    g_keywords = CStringArray();
  } catch (const std::bad_alloc&) {
    return Fail("out of memory while loading the keyword list", reason);
  } catch (...) {
    return Fail("unexpected failure while loading the keyword list", reason);
  }
  std::lock_guard<std::mutex> hold(m_lock);
  m_current.swap(fresh);
  m_lastFailure.clear();
  return true;
}

bool CKeywordListHolder::Fail(const std::string& reason, std::string& out) {
  out = reason;
  std::lock_guard<std::mutex> hold(m_lock);
  m_lastFailure = reason;
  return false;
}

std::string CKeywordListHolder::LastFailure() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_lastFailure;
}

std::shared_ptr<const CKeywordSet> CKeywordListHolder::Current() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_current;
}
