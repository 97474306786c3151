#include "KeywordMatcher.h"

#include <algorithm>
#include <cstring>
#include <vector>


CKeywordMatcher::CKeywordMatcher() : m_rule(CBoundaryRule::AnsiCodePage()) { Build(CStringArray()); }

void CKeywordMatcher::Build(const CStringArray& keywords, EVectorLevel highest) {
  Build(keywords, CBoundaryRule::AnsiCodePage(), highest);
}

// Building is three steps: the distinct keywords, the rows of the engine
// table that suit them on this processor, and those engines alone built.
void CKeywordMatcher::Build(const CStringArray& keywords, const CBoundaryRule& rule,
                            EVectorLevel highest) {
  m_rule = rule;
  std::vector<KeywordEntry> entries = Deduplicate(keywords);
  m_longest = 0;
  for (const KeywordEntry& e : entries) m_longest = std::max<size_t>(m_longest, e.length);
  const EVectorLevel level = std::min(highest, VectorLevelOfThisCpu());
  const CEngineTable::CChoice choice = CEngineTable::Choose(std::move(entries), level);
  // The engines of the list before are let go first: the old and the new are
  // never held at once.
  m_short = m_main = CBuiltPart();
  m_short = BuildPart(choice.shorts, level);
  m_main = BuildPart(choice.main, level);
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

CKeywordMatcher::CBuiltPart CKeywordMatcher::BuildPart(const CEngineTable::CPick& pick,
                                                        EVectorLevel level) const {
  CBuiltPart part;
  if (pick.row == nullptr) return part;
  part.row = pick.row;
  part.engine = pick.row->build(CEngineInput{pick.entries, m_pool.data(), pick.shortest, level});
  for (const KeywordEntry& e : pick.entries) part.lowest = std::min(part.lowest, e.index);
  return part;
}

inline int CKeywordMatcher::ScanPart(const CBuiltPart& part, const unsigned char* text,
                                     size_t length, CWalkState start, int best) const {
  if (part.row == nullptr || part.lowest >= best) return best;
  CMatchScan scan(m_rule, start, m_pool.data(), text, length, best, part.lowest);
  part.row->scan(part.engine.get(), scan);
  return scan.best;
}

int CKeywordMatcher::FindFirst(const char* text, size_t length, CWalkState start) const {
  if (length == 0) return -1;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  int best = m_empty >= 0 ? m_empty : kNoKeyword;
  // Each engine scans the whole text with the best index of the one before
  // as the one to beat; a boundary walk only goes forward, so each has its own.
  best = ScanPart(m_short, bytes, length, start, best);
  best = ScanPart(m_main, bytes, length, start, best);
  return best == kNoKeyword ? -1 : best;
}
