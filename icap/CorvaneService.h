// What one c-icap process knows of the corvane service: its settings, the
// list in force and the ISTag that names it. One instance per process.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "BackgroundLoad.h"
#include "Charset.h"
#include "DecodedLimits.h"
#include "KeywordListHolder.h"

struct ci_service_xdata;

class CCorvaneService {
 public:
  static CCorvaneService& Instance();

  // Settings, from the service's directives.
  std::string m_strDatabase = "/etc/corvane/KeyWordsData.mdb";
  bool m_bFailOpen = false;         // when there is no list: pass pages (true) or refuse them
  bool m_bAllowEmptyList = false;   // a table without a row: an empty list (true) or a failed load
  ECharset m_defaultCharset = ECharset::kGbk;
  SDecodedLimits m_decodedLimits;  // what a gzip or deflate body may decode to

  // How long the master waits for its first load before the children fork.
  static constexpr std::chrono::seconds kFirstLoadWait{5};

  void Attach(ci_service_xdata* xdata) { m_pXdata = xdata; }
  // The first load, in the master before the children fork. Never fails the
  // service: without a list, pages are refused or passed as configured.
  void LoadFirst();
  // In a child as it starts, before it serves.
  void StartChild();
  // corvane:reload in this process: a new list, or the old one and a log
  // line, once a load aside has ended; the caller goes on at once.
  void Reload();
  // c-icap closes the service: a load under way is cut short, and nothing
  // is published afterwards.
  void Close();

  std::shared_ptr<const CKeywordSet> List() const { return m_holder.Current(); }
  // Why there is no list, for the block page and the log; empty when there is one.
  std::string MissingReason() const;

 private:
  CCorvaneService();
  // One load, on the load's own thread, and what puts its result in force.
  CBackgroundLoad::PutInForce ReadList();
  // Returns the list it replaced (null if none), for the caller to let go of.
  std::shared_ptr<const CKeywordSet> PutInForce(const std::shared_ptr<const CKeywordSet>& list,
                                                const std::string& reason);
  void PublishTag();

  ci_service_xdata* m_pXdata = nullptr;
  bool m_bFirstLoad = true;  // the next list put in force is the first of this configuration
  CKeywordListHolder m_holder;
  CBackgroundLoad m_load;  // last: its thread uses everything above
};
