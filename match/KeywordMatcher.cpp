#include "KeywordMatcher.h"

#include <algorithm>
#include <cstring>
#include <vector>


CKeywordMatcher::CKeywordMatcher() : m_rule(CBoundaryRule::AnsiCodePage()) { Build(CStringArray()); }

void CKeywordMatcher::Build(const CStringArray& keywords, EVectorLevel highest) {
  Build(keywords, CBoundaryRule::AnsiCodePage(), highest);
}

// Building is three steps: the distinct keywords, the engine that suits
// them on this processor, and that engine alone built.
void CKeywordMatcher::Build(const CStringArray& keywords, const CBoundaryRule& rule,
                            EVectorLevel highest) {
  m_rule = rule;
  std::vector<KeywordEntry> entries = Deduplicate(keywords);
  m_longest = 0;
  for (const KeywordEntry& e : entries) m_longest = std::max<size_t>(m_longest, e.length);
  const CPlan plan = Choose(std::move(entries), std::min(highest, VectorLevelOfThisCpu()));
  BuildChosen(plan);
}

std::vector<KeywordEntry> CKeywordMatcher::Deduplicate(const CStringArray& keywords) {
  m_empty = -1;
  m_pool.clear();
  // Nothing after the first empty keyword can win in a text that is not empty.
  int limit = keywords.GetSize();
  for (int i = 0; i < limit; ++i) {
    if (keywords[i].IsEmpty()) {
      m_empty = i;
      limit = i;
    }
  }
  std::vector<KeywordEntry> entries;
  entries.reserve(limit);
  size_t bytes = 0;
  for (int i = 0; i < limit; ++i) bytes += keywords[i].GetLength();
  m_pool.reserve(bytes);
  for (int i = 0; i < limit; ++i) {
    const CString& k = keywords[i];
    entries.push_back({i, static_cast<uint32_t>(m_pool.size()), static_cast<uint32_t>(k.GetLength())});
    m_pool.append(k.GetString(), k.GetLength());
  }
  if (entries.empty()) return entries;

  // Only the first of equal keywords can ever be reported. Order by the first
  // four bytes, then by index, with one integer sort; entries are in index
  // order, so entries[i].index == i.
  const char* pool = m_pool.data();
  std::vector<uint64_t> order(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const KeywordEntry& e = entries[i];
    unsigned char p[4] = {0, 0, 0, 0};
    std::memcpy(p, pool + e.offset, std::min<uint32_t>(e.length, 4));
    const uint32_t prefix = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    order[i] = uint64_t(prefix) << 32 | i;
  }
  std::sort(order.begin(), order.end());
  auto same = [pool](const KeywordEntry& a, const KeywordEntry& b) {
    return a.length == b.length && std::memcmp(pool + a.offset, pool + b.offset, a.length) == 0;
  };
  std::vector<KeywordEntry> unique;
  unique.reserve(entries.size());
  for (size_t i = 0; i < order.size();) {
    size_t j = i;
    while (j < order.size() && (order[j] >> 32) == (order[i] >> 32)) ++j;
    const size_t first = unique.size();
    if (j - i <= 16) {
      for (size_t k = i; k < j; ++k) {
        const KeywordEntry& e = entries[uint32_t(order[k])];
        bool seen = false;
        for (size_t u = first; u < unique.size() && !seen; ++u) seen = same(unique[u], e);
        if (!seen) unique.push_back(e);
      }
    } else {
      // Many share these four bytes: sort them by their bytes to find equals.
      std::vector<KeywordEntry> run;
      for (size_t k = i; k < j; ++k) run.push_back(entries[uint32_t(order[k])]);
      std::stable_sort(run.begin(), run.end(), [pool](const KeywordEntry& a, const KeywordEntry& b) {
        const int c = std::memcmp(pool + a.offset, pool + b.offset, std::min(a.length, b.length));
        return c != 0 ? c < 0 : a.length < b.length;
      });
      run.erase(std::unique(run.begin(), run.end(), same), run.end());
      std::sort(run.begin(), run.end(), [](const KeywordEntry& a, const KeywordEntry& b) { return a.index < b.index; });
      unique.insert(unique.end(), run.begin(), run.end());
    }
    i = j;
  }
  return unique;
}

CKeywordMatcher::CPlan CKeywordMatcher::Choose(std::vector<KeywordEntry> entries,
                                               EVectorLevel level) {
  CPlan plan;
  plan.level = level;
  const bool shuffles = level >= EVectorLevel::kSsse3;
  // A short list of long keywords is sampled, whatever the processor.
  plan.shortest = SIZE_MAX;
  for (const KeywordEntry& e : entries) plan.shortest = std::min<size_t>(plan.shortest, e.length);
  if (!entries.empty() && CStrideEngine::Suits(entries.size(), plan.shortest)) {
    plan.engine = EEngine::kStride;
    plan.entries = std::move(entries);
    return plan;
  }
  // Another short list goes to the nibble masks whole, whatever its lengths.
  if (!entries.empty() && entries.size() <= CNibbleEngine::kMaxKeywords && shuffles) {
    plan.engine = EEngine::kNibble;
    plan.entries = std::move(entries);
    return plan;
  }
  // Keywords under four bytes would hold every other engine to one position
  // at a time; they get their own, and the rest keep the order they had.
  for (const KeywordEntry& e : entries) {
    (CShortEngine::IsShort(e) ? plan.shortEntries : plan.entries).push_back(e);
  }
  if (plan.entries.empty()) return plan;
  if (plan.entries.size() <= CNibbleEngine::kMaxKeywords && shuffles) {
    plan.engine = EEngine::kNibble;
    return plan;
  }
  plan.shortest = SIZE_MAX;
  for (const KeywordEntry& e : plan.entries) plan.shortest = std::min<size_t>(plan.shortest, e.length);
  plan.engine = CSampledEngine::Suits(plan.entries.size(), plan.shortest) ? EEngine::kSampled
                                                                          : EEngine::kHash;
  return plan;
}

void CKeywordMatcher::BuildChosen(const CPlan& plan) {
  auto lowest = [](const std::vector<KeywordEntry>& list) {
    int low = kNoKeyword;
    for (const KeywordEntry& e : list) low = std::min(low, e.index);
    return low;
  };
  const char* pool = m_pool.data();
  m_engine = plan.engine;
  m_lowest = lowest(plan.entries);
  m_nibble = CNibbleEngine();
  m_hash = CHashEngine();
  m_sampled = CSampledEngine();
  m_short = CShortEngine();
  m_stride = CStrideEngine();
  m_hasShort = !plan.shortEntries.empty();
  m_lowestShort = lowest(plan.shortEntries);
  if (m_hasShort) m_short.Build(plan.shortEntries, pool, plan.level);
  switch (plan.engine) {
    case EEngine::kNibble: m_nibble.Build(plan.entries, pool, plan.level); break;
    case EEngine::kSampled:
      // The sampled engine verifies its candidates through the hash engine.
      m_hash.Build(plan.entries, pool, plan.level);
      m_sampled.Build(plan.entries, pool, plan.shortest, plan.level);
      break;
    case EEngine::kHash: m_hash.Build(plan.entries, pool, plan.level); break;
    case EEngine::kStride: m_stride.Build(plan.entries, pool, plan.shortest); break;
    case EEngine::kNone: break;
  }
}

int CKeywordMatcher::FindFirst(const char* text, size_t length, CWalkState start) const {
  if (length == 0) return -1;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  int best = m_empty >= 0 ? m_empty : kNoKeyword;
  // Each engine scans the whole text with the best index of the one before
  // as the one to beat; a boundary walk only goes forward, so each has its own.
  if (m_hasShort && m_lowestShort < best) {
    CMatchScan scan(m_rule, start, m_pool.data(), bytes, length, best, m_lowestShort);
    m_short.Scan(scan);
    best = scan.best;
  }
  if (m_lowest < best) {
    CMatchScan scan(m_rule, start, m_pool.data(), bytes, length, best, m_lowest);
    switch (m_engine) {
      case EEngine::kNibble: m_nibble.Scan(scan); break;
      case EEngine::kSampled: m_sampled.Scan(scan, m_hash); break;
      case EEngine::kHash: m_hash.Scan(scan); break;
      case EEngine::kStride: m_stride.Scan(scan); break;
      case EEngine::kNone: break;
    }
    best = scan.best;
  }
  return best == kNoKeyword ? -1 : best;
}
