#include "CorvaneService.h"

#include <cstdlib>

extern "C" {
#include "c-icap.h"
#include "debug.h"
#include "service.h"
}

CCorvaneService& CCorvaneService::Instance() {
  static CCorvaneService service;
  return service;
}

void CCorvaneService::LoadFirst() {
  // The store finds its database through the environment; set here, in the
  // master before any thread or child exists, and inherited by the children.
  setenv("CORVANE_KEYWORDS_DB", m_strDatabase.c_str(), 1);
  std::string reason;
  if (m_holder.Load(reason)) {
    ci_debug_printf(1, "corvane: loaded %d keywords from %s\n", m_holder.Current()->Size(),
                    m_strDatabase.c_str());
  } else {
    ci_debug_printf(1, "corvane: no keyword list: %s; pages are %s\n", reason.c_str(),
                    m_bFailOpen ? "passed unfiltered (fail open)" : "refused (fail closed)");
  }
  PublishTag();
}

void CCorvaneService::Reload() {
  std::string reason;
  if (m_holder.Load(reason)) {
    ci_debug_printf(1, "corvane: reloaded %d keywords from %s\n", m_holder.Current()->Size(),
                    m_strDatabase.c_str());
  } else {
    ci_debug_printf(1, "corvane: reload failed, the list in force stays: %s\n", reason.c_str());
  }
  PublishTag();
}

std::string CCorvaneService::MissingReason() const {
  return m_holder.Current() != nullptr ? std::string() : m_holder.LastFailure();
}

void CCorvaneService::PublishTag() {
  if (m_pXdata == nullptr) return;
  // Caches key on the ISTag: a new list must not reuse answers of the old.
  const std::shared_ptr<const CKeywordSet> list = m_holder.Current();
  const std::string tag = "CV-" + (list != nullptr ? list->Digest() : std::string(m_bFailOpen ? "open" : "closed"));
  ci_service_set_istag(m_pXdata, tag.c_str());
}
