#include "KeywordSet.h"

#include <malloc.h>

#include <cstdint>
#include <cstdio>

namespace {

CBoundaryRule RuleOf(ECharset charset) {
  switch (charset) {
    case ECharset::kGb18030: return CBoundaryRule::Gb18030();
    case ECharset::kUtf8: return CBoundaryRule::Utf8();
    case ECharset::kUtf16Le: return CBoundaryRule::Utf16Le();
    case ECharset::kUtf16Be: return CBoundaryRule::Utf16Be();
    case ECharset::kGbk:
    case ECharset::kOther: break;
  }
  return CBoundaryRule::AnsiCodePage();
}

}  // namespace

std::shared_ptr<const CKeywordSet> CKeywordSet::Build(const CStringArray& keywords) {
  // A large list is hundreds of megabytes in small blocks, which the C
  // library keeps once they are free: the list a reload replaced would stay
  // in every process's memory beside the new one. It is handed back when the
  // last request holding it lets go.
  std::shared_ptr<CKeywordSet> set(new CKeywordSet(), [](CKeywordSet* old) {
    delete old;
    malloc_trim(0);
  });
  set->m_ansi = keywords;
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
    CStringArray encoded;
    SCompiled& compiled = set->m_slots[slot];
    for (int i = 0; i < keywords.GetSize(); ++i) {
      const std::string ansi(keywords[i].GetString(), keywords[i].GetLength());
      std::string text;
      // A keyword the charset cannot write cannot be in such a page.
      if (!ConvertFromAnsi(charset, ansi, text)) continue;
      encoded.Add(CString(text.data(), text.size()));
      compiled.reported.Add(keywords[i]);
    }
    compiled.matcher.Build(encoded, RuleOf(charset));
  }
  return set;
}
