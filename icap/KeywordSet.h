// One loaded keyword list, in every charset the service scans: converted once
// when it is built, compiled with that charset's boundary rule, then only
// read, by as many requests as hold it.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "Charset.h"
#include "KeywordMatcher.h"
#include "Platform.h"

class CKeywordSet {
 public:
  // keywords: GBK strings in list order, as the store loads them.
  static std::shared_ptr<const CKeywordSet> Build(const CStringArray& keywords);

  int Size() const { return m_ansi.GetSize(); }
  // The list compiled for pages in charset (not kOther), and the GBK keywords
  // it reports, index for index: the ones the charset can write, in list order,
  // so the lower index still wins.
  const CKeywordMatcher& Matcher(ECharset charset) const { return m_slots[Slot(charset)].matcher; }
  const CStringArray& Reported(ECharset charset) const { return m_slots[Slot(charset)].reported; }
  // A digest of the list, the same for the same list on every server.
  const std::string& Digest() const { return m_digest; }

 private:
  CKeywordSet() = default;
  static size_t Slot(ECharset charset) { return static_cast<size_t>(charset); }
  static constexpr size_t kSlots = static_cast<size_t>(ECharset::kOther);

  struct SCompiled {
    CKeywordMatcher matcher;
    CStringArray reported;
  };
  CStringArray m_ansi;
  std::array<SCompiled, kSlots> m_slots;
  std::string m_digest;
};
