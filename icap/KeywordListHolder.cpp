#include "KeywordListHolder.h"

#include <pthread.h>

#include <new>

#include "CodePage.h"
#include "Keywords.h"
#include "MessageBoxHook.h"

namespace {

// The store's list and its warning hook are the process's: one read at a
// time. A child that c-icap's master forks while a read there waits for its
// reader would inherit this lock held by a thread the child does not have,
// so a child takes a fresh one.
std::mutex* g_storeLock = new std::mutex;
std::once_flag g_freshInChild;

void FreshStoreLock() { g_storeLock = new (std::nothrow) std::mutex; }

// The store reports a database it cannot use in a message box; here that
// text is the reason of the failed load. Written only under g_storeLock.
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

std::shared_ptr<const CKeywordSet> CKeywordListHolder::Read(bool allowEmpty, std::string& reason) {
  std::call_once(g_freshInChild, [] { pthread_atfork(nullptr, nullptr, FreshStoreLock); });
  if (g_storeLock == nullptr) {
    reason = "out of memory while loading the keyword list";
    return nullptr;
  }
  std::lock_guard<std::mutex> store(*g_storeLock);
  try {
    CWarningCapture capture;
    // The store leaves its list as it was when it fails: start from nothing,
    // so what is there afterwards is this database's list or no list.
    g_keywords = CStringArray();
    LoadKeywords();
    const std::string database = AnsiToUtf8(KeywordDatabasePath().GetString());
    if (!g_storeWarning.empty()) {
      reason = g_storeWarning + " (" + database + ")";
      return nullptr;
    }
    if (g_keywords.GetSize() == 0 && !allowEmpty) {
      reason = "the keyword database " + database + " holds no keywords";
      return nullptr;
    }
    std::shared_ptr<const CKeywordSet> fresh = CKeywordSet::Build(g_keywords);
    g_keywords = CStringArray();
    return fresh;
  } catch (const std::bad_alloc&) {
    reason = "out of memory while loading the keyword list";
  } catch (...) {
    reason = "unexpected failure while loading the keyword list";
  }
  return nullptr;
}

void CKeywordListHolder::PutInForce(std::shared_ptr<const CKeywordSet> list) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_current.swap(list);
  m_lastFailure.clear();
}

void CKeywordListHolder::RecordFailure(const std::string& reason) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_lastFailure = reason;
}

bool CKeywordListHolder::Load(std::string& reason, bool allowEmpty) {
  std::shared_ptr<const CKeywordSet> fresh = Read(allowEmpty, reason);
  if (fresh == nullptr) {
    RecordFailure(reason);
    return false;
  }
  PutInForce(std::move(fresh));
  return true;
}

std::string CKeywordListHolder::LastFailure() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_lastFailure;
}

std::shared_ptr<const CKeywordSet> CKeywordListHolder::Current() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_current;
}
