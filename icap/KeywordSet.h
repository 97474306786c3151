// One loaded keyword list, in every charset the service scans: converted once
// when it is built, then only read, by as many requests as hold it.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Charset.h"
#include "KeywordMatcher.h"
#include "Platform.h"

class CKeywordSet {
 public:
  // keywords: GBK strings in list order, as the store loads them. A keyword
  // that does not convert to a charset stays in that charset's list as
  // nothing can match it there, so list indexes agree in every charset.
  static std::shared_ptr<const CKeywordSet> Build(const CStringArray& keywords);

  int Size() const { return m_ansi.GetSize(); }
  const CStringArray& Ansi() const { return m_ansi; }
  // The keywords encoded in charset (not kOther); an entry that could not be
  // converted is absent from Convertible.
  const std::vector<std::string>& Encoded(ECharset charset) const { return m_encoded[Slot(charset)]; }
  bool Convertible(ECharset charset, int index) const { return m_convertible[Slot(charset)][index]; }
  // Bytes of the longest keyword in charset.
  size_t Longest(ECharset charset) const { return m_longest[Slot(charset)]; }
  // The compiled GBK list.
  const CKeywordMatcher& AnsiMatcher() const { return *m_matcher; }
  // A digest of the list, the same for the same list on every server.
  const std::string& Digest() const { return m_digest; }

 private:
  CKeywordSet() = default;
  static size_t Slot(ECharset charset) { return static_cast<size_t>(charset); }
  static constexpr size_t kSlots = static_cast<size_t>(ECharset::kOther);

  CStringArray m_ansi;
  std::unique_ptr<CKeywordMatcher> m_matcher;
  std::array<std::vector<std::string>, kSlots> m_encoded;
  std::array<std::vector<bool>, kSlots> m_convertible;
  std::array<size_t, kSlots> m_longest{};
  std::string m_digest;
};
