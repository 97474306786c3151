// The compiled keyword matcher against the plain list-order scan.
//
// The input: a 16-bit keyword count (LE, mod 400), then per keyword a byte L:
// with bit 7 set, the keyword is a slice of the text (a 16-bit offset follows,
// L & 31 bytes long), so that hits are common; else L % 32 literal bytes.
// The rest is the text.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "KeywordMatcher.h"
#include "ListOrderScan.h"

namespace {

struct Slice {
  bool fromText;
  size_t offset;
  size_t length;
  const uint8_t* literal;
};

void Report(int found, int expected, size_t length, const CStringArray& keywords) {
  if (found != expected) {
    std::fprintf(stderr, "matcher: %d, reference: %d, text of %zu bytes, %d keywords\n", found,
                 expected, length, keywords.GetSize());
    std::abort();
  }
}

void Check(const CKeywordMatcher& matcher, const CStringArray& keywords, const uint8_t* text,
           size_t length) {
  // An exact copy, so that reading past the end shows.
  std::unique_ptr<char[]> copy(new char[length == 0 ? 1 : length]);
  if (length > 0) std::memcpy(copy.get(), text, length);
  const int expected = FindFirstKeyword(keywords, copy.get(), length);
  const int found = matcher.FindFirst(copy.get(), length);
  Report(found, expected, length, keywords);
}

// The same text from `from` on, the walk carried there, as the chunk scan
// searches a text that goes on from an earlier one.
void CheckFrom(const CKeywordMatcher& matcher, const CStringArray& keywords, const uint8_t* text,
               size_t length, size_t from) {
  const CBoundaryRule& rule = matcher.Rule();
  const CWalkState start = rule.Walk(text, 0, from, CWalkState());
  std::unique_ptr<char[]> copy(new char[length - from]);  // from < length
  std::memcpy(copy.get(), text + from, length - from);
  const int expected = FindFirstKeyword(keywords, copy.get(), length - from, rule, start);
  Report(matcher.FindFirst(copy.get(), length - from, start), expected, length - from, keywords);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  auto byte = [&]() -> uint8_t { return p < end ? *p++ : 0; };
  const size_t count = (byte() | (byte() << 8)) % 400;
  std::vector<Slice> slices;
  for (size_t i = 0; i < count && p < end; ++i) {
    const uint8_t l = byte();
    Slice s{(l & 0x80) != 0, 0, 0, nullptr};
    if (s.fromText) {
      s.offset = byte() | (byte() << 8);
      s.length = l & 31;
    } else {
      s.length = std::min<size_t>(l % 32, end - p);
      s.literal = p;
      p += s.length;
    }
    slices.push_back(s);
  }
  const uint8_t* text = p;
  const size_t length = end - p;

  CStringArray keywords;
  for (const Slice& s : slices) {
    if (s.fromText) {
      const size_t at = length == 0 ? 0 : s.offset % length;
      keywords.Add(CString(reinterpret_cast<const char*>(text) + at,
                           std::min(s.length, length - at)));
    } else {
      keywords.Add(CString(reinterpret_cast<const char*>(s.literal), s.length));
    }
  }
  CKeywordMatcher matcher;
  matcher.Build(keywords);
  Check(matcher, keywords, text, length);
  // Other ends and starts of the same text reach the engines' tails and heads.
  Check(matcher, keywords, text, length / 2);
  if (length > 3) Check(matcher, keywords, text + length / 3, length - length / 3);
  if (length > 3) CheckFrom(matcher, keywords, text, length, length / 3);
  // A rebuilt matcher forgets what it knew.
  CStringArray fewer;
  for (int i = keywords.GetSize() / 2; i < keywords.GetSize(); ++i) fewer.Add(keywords[i]);
  matcher.Build(fewer);
  Check(matcher, fewer, text, length);
  return 0;
}
