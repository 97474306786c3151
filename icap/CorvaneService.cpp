#include "CorvaneService.h"

extern "C" {
#include "c-icap.h"
#include "debug.h"
#include "service.h"
}

#include "MdbQuery.h"

CCorvaneService& CCorvaneService::Instance() {
  static CCorvaneService service;
  return service;
}

CCorvaneService::CCorvaneService() : m_load([this] { return ReadList(); }, [] { StopRunningMdbQueries(); }) {}

// The children start with the list when it loads in time, as they always
// have. A load that stalls (a reader stopped, a database on a hung mount)
// holds the start-up no longer than kFirstLoadWait rather than the store's
// 30 s: the children then start without a list, refuse or pass pages as
// FailOpen says, and each loads its own (StartChild), while the master's load
// goes on for the children it forks later.
void CCorvaneService::LoadFirst() {
  m_bFirstLoad = true;
  PublishTag();
  if (m_load.Request() == CBackgroundLoad::ERequest::kFailed) {
    ci_debug_printf(1, "corvane: no thread could be started to load the keyword list; pages are %s\n",
                    m_bFailOpen ? "passed unfiltered (fail open)" : "refused (fail closed)");
    return;
  }
  if (!m_load.WaitUntilIdle(kFirstLoadWait)) {
    ci_debug_printf(1,
                    "corvane: the keyword list is still loading after %d s; the children start without it, "
                    "each loads its own, and pages are %s until then\n",
                    static_cast<int>(kFirstLoadWait.count()),
                    m_bFailOpen ? "passed unfiltered (fail open)" : "refused (fail closed)");
  }
}

void CCorvaneService::StartChild() {
  // What the master's load puts in force stays in the master: a child forked
  // during it would otherwise keep the list it was forked with.
  if (!m_load.ForkedDuringARun()) return;
  ci_debug_printf(1, "corvane: this child started during its master's load of the keyword list; it loads its own\n");
  if (m_load.Request() == CBackgroundLoad::ERequest::kFailed) {
    ci_debug_printf(1, "corvane: no thread could be started to load the keyword list\n");
  }
}

void CCorvaneService::Reload() {
  switch (m_load.Request()) {
    case CBackgroundLoad::ERequest::kStarted:
      break;
    case CBackgroundLoad::ERequest::kQueued:
    case CBackgroundLoad::ERequest::kAlreadyQueued:
      ci_debug_printf(1, "corvane: reload: a load of the keyword list is under way; one more will follow it\n");
      break;
    case CBackgroundLoad::ERequest::kFailed:
      ci_debug_printf(1, "corvane: reload failed, no thread could be started; the list in force stays\n");
      break;
  }
}

void CCorvaneService::Close() {
  m_load.Stop();
  // c-icap frees the service's data after this.
  m_pXdata = nullptr;
}

CBackgroundLoad::PutInForce CCorvaneService::ReadList() {
  std::string reason;
  std::shared_ptr<const CKeywordSet> list = m_holder.Read(m_strDatabase, m_bAllowEmptyList, reason);
  // The replaced list goes with this function, which the load lets go of
  // once forks may run again.
  return [this, list, reason, replaced = std::shared_ptr<const CKeywordSet>()]() mutable {
    replaced = PutInForce(list, reason);
  };
}

std::shared_ptr<const CKeywordSet> CCorvaneService::PutInForce(const std::shared_ptr<const CKeywordSet>& list,
                                                               const std::string& reason) {
  const bool first = m_bFirstLoad;
  m_bFirstLoad = false;
  std::shared_ptr<const CKeywordSet> replaced;
  if (list != nullptr) {
    replaced = m_holder.PutInForce(list);
    ci_debug_printf(1, "corvane: %s %d keywords from %s\n", first ? "loaded" : "reloaded", list->Size(),
                    m_strDatabase.c_str());
  } else {
    m_holder.RecordFailure(reason);
    if (m_holder.Current() != nullptr) {
      ci_debug_printf(1, "corvane: reload failed, the list in force stays: %s\n", reason.c_str());
    } else {
      ci_debug_printf(1, "corvane: no keyword list: %s; pages are %s\n", reason.c_str(),
                      m_bFailOpen ? "passed unfiltered (fail open)" : "refused (fail closed)");
    }
  }
  PublishTag();
  return replaced;
}

std::string CCorvaneService::MissingReason() const {
  if (m_holder.Current() != nullptr) return std::string();
  const std::string failure = m_holder.LastFailure();
  return failure.empty() ? std::string("the keyword list is still loading") : failure;
}

void CCorvaneService::PublishTag() {
  if (m_pXdata == nullptr) return;
  // Caches key on the ISTag: a new list must not reuse answers of the old.
  // c-icap's requests read it under the service's lock, which this takes.
  const std::shared_ptr<const CKeywordSet> list = m_holder.Current();
  const std::string tag = "CV-" + (list != nullptr ? list->Digest() : std::string(m_bFailOpen ? "open" : "closed"));
  ci_service_set_istag(m_pXdata, tag.c_str());
}
