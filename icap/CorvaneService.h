// What one c-icap process knows of the corvane service: its settings, the
// list in force and the ISTag that names it. One instance per process.
#pragma once

#include <memory>
#include <string>

#include "Charset.h"
#include "DecodedLimits.h"
#include "KeywordListHolder.h"

struct ci_service_xdata;

class CCorvaneService {
 public:
  static CCorvaneService& Instance();

  // Settings, from the service's directives.
  std::string m_strDatabase = "/etc/corvane/KeyWordsData.mdb";
  bool m_bFailOpen = false;  // when there is no list: pass pages (true) or refuse them
  ECharset m_defaultCharset = ECharset::kGbk;
  SDecodedLimits m_decodedLimits;  // what a gzip or deflate body may decode to

  void Attach(ci_service_xdata* xdata) { m_pXdata = xdata; }
  // The first load, in the master before the children fork. Never fails the
  // service: without a list, pages are refused or passed as configured.
  void LoadFirst();
  // corvane:reload in this process: a new list, or the old one and a log line.
  void Reload();

  std::shared_ptr<const CKeywordSet> List() const { return m_holder.Current(); }
  // Why there is no list, for the block page and the log; empty when there is one.
  std::string MissingReason() const;

 private:
  void PublishTag();

  ci_service_xdata* m_pXdata = nullptr;
  CKeywordListHolder m_holder;
};
