/*
 * Loads keyword lists and keeps the one in force, together with the reason the last load failed.
 * Load runs Read without the lock, so requests calling Current do not wait for the database, and
 * then takes the lock briefly to swap the new list in or record the failure. Current hands out
 * shared ownership, so a list that a request holds outlives the swap.
 */
#include "KeywordListHolder.h"

#include <new>

#include "CodePage.h"
#include "KeywordLoad.h"

std::shared_ptr<const CKeywordSet> CKeywordListHolder::Read(const std::string& database, bool allowEmpty,
                                                            std::string& reason) {
  try {
    const SKeywordLoad load = LoadKeywordList(database);
    if (!load.Loaded()) {
      reason = AnsiToUtf8(KeywordLoadWarning(load.failure)) + " (" + database + ": " + load.cause + ")";
      return nullptr;
    }
    if (load.keywords.GetSize() == 0 && !allowEmpty) {
      reason = "the keyword database " + database + " holds no keywords";
      return nullptr;
    }
    return CKeywordSet::Build(load.keywords);
  } catch (const std::bad_alloc&) {
    reason = "out of memory while loading the keyword list";
  } catch (...) {
    reason = "unexpected failure while loading the keyword list";
  }
  return nullptr;
}

std::shared_ptr<const CKeywordSet> CKeywordListHolder::PutInForce(std::shared_ptr<const CKeywordSet> list) {
  std::lock_guard<std::mutex> hold(m_lock);
  // After the swap, list holds the old list, or null on the first load; returning it puts its
  // release after the lock's.
  m_current.swap(list);
  m_lastFailure.clear();
  return list;
}

void CKeywordListHolder::RecordFailure(const std::string& reason) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_lastFailure = reason;
}

bool CKeywordListHolder::Load(const std::string& database, std::string& reason, bool allowEmpty) {
  std::shared_ptr<const CKeywordSet> fresh = Read(database, allowEmpty, reason);
  if (fresh == nullptr) {
    RecordFailure(reason);
    return false;
  }
  // The old list is freed when this goes out of scope, unless a request still holds it.
  const std::shared_ptr<const CKeywordSet> replaced = PutInForce(std::move(fresh));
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
