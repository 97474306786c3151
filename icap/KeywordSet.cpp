#include "KeywordSet.h"

#include <cstdint>
#include <cstdio>

std::shared_ptr<const CKeywordSet> CKeywordSet::Build(const CStringArray& keywords) {
  std::shared_ptr<CKeywordSet> set(new CKeywordSet());
  set->m_ansi = keywords;
  set->m_matcher.reset(new CKeywordMatcher());
  set->m_matcher->Build(keywords);
  uint64_t hash = 1469598103934665603ULL;  // FNV-1a over the rows, each ended by a NUL
  for (int i = 0; i < keywords.GetSize(); ++i) {
    const CString& k = keywords[i];
    for (int j = 0; j <= k.GetLength(); ++j) {
      hash = (hash ^ static_cast<unsigned char>(k.GetString()[j])) * 1099511628211ULL;
    }
  }
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(hash));
  set->m_digest = digest;
  for (size_t slot = 0; slot < kSlots; ++slot) {
    const ECharset charset = static_cast<ECharset>(slot);
    std::vector<std::string>& encoded = set->m_encoded[slot];
    std::vector<bool>& convertible = set->m_convertible[slot];
    encoded.resize(keywords.GetSize());
    convertible.resize(keywords.GetSize());
    for (int i = 0; i < keywords.GetSize(); ++i) {
      const std::string ansi(keywords[i].GetString(), keywords[i].GetLength());
      convertible[i] = ConvertFromAnsi(charset, ansi, encoded[i]);
      if (!convertible[i]) encoded[i].clear();
      if (encoded[i].size() > set->m_longest[slot]) set->m_longest[slot] = encoded[i].size();
    }
  }
  return set;
}
