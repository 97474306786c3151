#include "KeywordMatcher.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "CodePage.h"

CKeywordMatcher::CKeywordMatcher() { Build(CStringArray()); }

void CKeywordMatcher::Build(const CStringArray& keywords, EVectorLevel highest) {
  for (int b = 0; b < 256; ++b) m_lead[b] = IsAnsiLeadByte(static_cast<unsigned char>(b));
  m_empty = -1;
  m_lowest = kNoKeyword;
  m_lowestShort = kNoKeyword;
  m_hasShort = false;
  m_pool.clear();
  m_engine = EEngine::kNone;
  m_nibble = CNibbleEngine();
  m_hash = CHashEngine();
  m_sampled = CSampledEngine();
  m_short = CShortEngine();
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
  if (entries.empty()) return;

  // Duplicates: only the first of equal keywords can ever be reported. Order
  // by the first four bytes, then by index, with one integer sort; entries
  // are in index order, so entries[i].index == i.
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
  entries.swap(unique);

  const EVectorLevel level = std::min(highest, VectorLevelOfThisCpu());
  const char* keywordBytes = m_pool.data();
  auto lowest = [](const std::vector<KeywordEntry>& list) {
    int low = kNoKeyword;
    for (const KeywordEntry& e : list) low = std::min(low, e.index);
    return low;
  };
  if (entries.size() <= CNibbleEngine::kMaxKeywords && level >= EVectorLevel::kSsse3) {
    m_nibble.Build(entries, keywordBytes, level);
    m_engine = EEngine::kNibble;
    m_lowest = lowest(entries);
    return;
  }
  // Keywords under four bytes would hold every other engine to one position
  // at a time; they get their own, and the rest keep the order they had.
  std::vector<KeywordEntry> shortEntries;
  size_t kept = 0;
  for (const KeywordEntry& e : entries) {
    if (CShortEngine::IsShort(e)) {
      shortEntries.push_back(e);
    } else {
      entries[kept++] = e;
    }
  }
  entries.resize(kept);
  if (!shortEntries.empty()) {
    m_short.Build(shortEntries, keywordBytes, level);
    m_hasShort = true;
    m_lowestShort = lowest(shortEntries);
  }
  if (entries.empty()) return;
  m_lowest = lowest(entries);
  if (entries.size() <= CNibbleEngine::kMaxKeywords && level >= EVectorLevel::kSsse3) {
    m_nibble.Build(entries, keywordBytes, level);
    m_engine = EEngine::kNibble;
    return;
  }
  m_hash.Build(entries, keywordBytes, level);
  m_engine = EEngine::kHash;
  size_t shortest = SIZE_MAX;
  for (const KeywordEntry& e : entries) shortest = std::min<size_t>(shortest, e.length);
  if (CSampledEngine::Suits(entries.size(), shortest)) {
    m_sampled.Build(entries, keywordBytes, shortest, level);
    m_engine = EEngine::kSampled;
  }
}

int CKeywordMatcher::FindFirst(const char* text, size_t length) const {
  if (length == 0) return -1;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  int best = m_empty >= 0 ? m_empty : kNoKeyword;
  // Each engine scans the whole text with the best index of the one before
  // as the one to beat; a boundary walk only goes forward, so each has its own.
  if (m_hasShort && m_lowestShort < best) {
    CMatchScan scan(m_lead, m_pool.data(), bytes, length, best, m_lowestShort);
    m_short.Scan(scan);
    best = scan.best;
  }
  if (m_lowest < best) {
    CMatchScan scan(m_lead, m_pool.data(), bytes, length, best, m_lowest);
    switch (m_engine) {
      case EEngine::kNibble: m_nibble.Scan(scan); break;
      case EEngine::kSampled: m_sampled.Scan(scan, m_hash); break;
      case EEngine::kHash: m_hash.Scan(scan); break;
      case EEngine::kNone: break;
    }
    best = scan.best;
  }
  return best == kNoKeyword ? -1 : best;
}
