// Keyword scan throughput on one generated 32 MiB GBK page (four times the
// last-level cache), scanned in the 2048-byte chunks that the filter sees,
// with lists of many shapes at 10, 1,000 and 100,000 keywords (and the main
// list at the sizes where the matcher changes its engine for long keywords).
// Every engine runs in the same process, each list's peers just before the
// matcher: x_memchr is MB/s over memchr's MB/s, and x_vectorscan the
// matcher's MB/s over vectorscan's with the same list and rules, the two
// timed in turn pass by pass, so that a busy machine slows both alike.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CodePage.h"
#include "KeywordMatcher.h"
#include "ListOrderScan.h"

#ifdef CORVANE_HAVE_VECTORSCAN
#include <hs/hs.h>
#endif

namespace {

constexpr size_t kPageSize = size_t(32) << 20;
constexpr size_t kChunk = 2048;
constexpr size_t kLargestList = 100000;

// The lists, by what their keywords are made of.
enum class EShape {
  kWords,        // two to six hanzi, one in twenty 4-10 ASCII letters; some planted
  kSingles,      // the words, every tenth a single hanzi that meets the page everywhere
  kShortHanzi,   // one or two hanzi drawn like the page's
  kLongAscii,    // 16 to 40 ASCII letters, never in the page
  kAsciiWords,   // 6 to 10 ASCII letters, never in the page
  kAsciiHanzi,   // half ASCII words, half hanzi words of 2 to 10 bytes
  kSharedHead,   // a page's hanzi or its markup, then letters: every first byte passes
  kNeverMatch,   // hanzi words with one character the page never has
  kRandom,       // any of these, page substrings from any offset, random bytes
};
constexpr const char* kShapeNames[] = {"words",       "singles",     "short_hanzi",
                                       "long_ascii",  "ascii_words", "ascii_hanzi",
                                       "shared_head", "never_match", "random"};

// Random words and characters like the page's, from one seed.
class CDraw {
 public:
  explicit CDraw(unsigned seed) : m_random(seed) {}
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }
  std::string Hanzi() {
    std::string s(2, '\0');
    s[0] = static_cast<char>(0xB0 + Below(0xF8 - 0xB0));
    s[1] = static_cast<char>(0xA1 + Below(0xFF - 0xA1));
    return s;
  }
  std::string Hanzis(size_t n) {
    std::string s;
    for (; n > 0; --n) s += Hanzi();
    return s;
  }
  std::string Letters(size_t n) {
    std::string s;
    for (; n > 0; --n) s += static_cast<char>('a' + Below(26));
    return s;
  }
  // Mostly words of two to six hanzi; some ASCII ones.
  std::string Word() {
    if (Below(20) == 0) return Letters(4 + Below(7));
    const size_t r = Below(100);
    return Hanzis(r < 20 ? 2 : r < 55 ? 3 : r < 85 ? 4 : 5 + Below(2));
  }

 private:
  std::mt19937 m_random;
};

class CCorpus {
 public:
  static const CCorpus& Get() {
    static const CCorpus corpus;
    return corpus;
  }
  const std::string& Page() const { return m_page; }
  // The first `size` keywords of the shape's list.
  const CStringArray& List(size_t size, EShape shape) const {
    std::unique_ptr<CStringArray>& list = m_lists[ListKey(size, shape)];
    if (!list) {
      list.reset(new CStringArray);
      const std::vector<std::string> words = Words(shape, size);
      for (const std::string& w : words) list->Add(CString(w.data(), w.size()));
    }
    return *list;
  }
  static long ListKey(size_t size, EShape shape) { return long(size) * 16 + long(shape); }

 private:
  CCorpus() {
    CDraw draw(936);
    std::vector<std::string>& words = m_words;
    for (size_t i = 0; i < kLargestList; ++i) words.push_back(draw.Word());
    // The page: markup, ASCII and mostly GB2312 hanzi in paragraphs.
    m_page.reserve(kPageSize + 4096);
    while (m_page.size() < kPageSize) {
      m_page += "<p class=\"c\">";
      const size_t n = 20 + draw.Below(400);
      for (size_t i = 0; i < n; ++i) {
        const size_t kind = draw.Below(40);
        if (kind == 0) {
          m_page += "\xA3\xAC";  // full-width comma
        } else if (kind == 1) {
          m_page += " web 2024 ";
        } else {
          m_page += draw.Hanzi();
        }
      }
      m_page += "</p>\r\n";
    }
    m_page.resize(kPageSize);
    // Some keywords of each list are present: a few at character boundaries,
    // more from a trail byte on, where they must not count.
    std::vector<size_t> planted = {0, 3, 4, 5, 7, 8};
    for (size_t i = 11; i < words.size(); i += 97) planted.push_back(i);
    for (size_t p = 0; p < planted.size(); ++p) {
      const std::string& w = words[planted[p]];
      const size_t start = m_page.find("<p", draw.Below(kPageSize - 64));
      if (start == std::string::npos || start + 16 > kPageSize) continue;
      if (p % 4 == 0) {
        m_page.replace(start, w.size(), w);  // at a boundary: markup starts one
      } else if (static_cast<unsigned char>(w[0]) >= 0x81) {
        // A lead byte before it turns its first byte into a trail byte.
        const std::string across = "\xB0" + w + "\xA1";
        m_page.replace(start, across.size(), across);
      }
    }
    for (size_t i = 0; i < kLargestList / 10; ++i) m_singles.push_back(draw.Hanzi());
  }

  // Each shape draws from its own seed, so that a list is the same whatever
  // ran before it.
  std::vector<std::string> Words(EShape shape, size_t size) const {
    std::vector<std::string> out;
    CDraw draw(1000 + unsigned(shape));
    for (size_t i = 0; i < size; ++i) {
      switch (shape) {
        case EShape::kWords: out.push_back(m_words[i]); break;
        case EShape::kSingles: out.push_back(i % 10 == 9 ? m_singles[i / 10] : m_words[i]); break;
        default: out.push_back(Drawn(shape, draw)); break;
      }
    }
    return out;
  }

  std::string Drawn(EShape shape, CDraw& d) const {
    switch (shape) {
      case EShape::kShortHanzi: return d.Hanzis(1 + d.Below(2));
      case EShape::kLongAscii: return d.Letters(16 + d.Below(25));
      case EShape::kAsciiWords: return d.Letters(6 + d.Below(5));
      case EShape::kAsciiHanzi: return d.Below(2) == 0 ? d.Letters(4 + d.Below(7)) : d.Hanzis(1 + d.Below(5));
      case EShape::kSharedHead:
        return (d.Below(8) == 0 ? std::string("<p class=\"") : d.Hanzis(1 + d.Below(2))) +
               d.Letters(1 + d.Below(4));
      case EShape::kNeverMatch: {
        // Lead bytes 0x81-0xA0 never start a character of the page.
        const size_t n = 2 + d.Below(4), odd = d.Below(n);
        std::string s;
        for (size_t i = 0; i < n; ++i) {
          if (i != odd) {
            s += d.Hanzi();
            continue;
          }
          s += static_cast<char>(0x81 + d.Below(0xA0 - 0x81 + 1));
          s += static_cast<char>(0xA1 + d.Below(0xFF - 0xA1));
        }
        return s;
      }
      case EShape::kRandom: {
        const size_t kind = d.Below(5);
        if (kind < 3) {
          return Drawn(kind == 0 ? EShape::kAsciiHanzi : kind == 1 ? EShape::kSharedHead : EShape::kNeverMatch, d);
        }
        if (kind == 3) return m_page.substr(d.Below(kPageSize - 16), 2 + d.Below(11));
        std::string s;
        for (size_t n = 1 + d.Below(8); n > 0; --n) s += static_cast<char>(1 + d.Below(255));
        return s;
      }
      default: return d.Word();
    }
  }

  std::string m_page;
  std::vector<std::string> m_words, m_singles;
  mutable std::map<long, std::unique_ptr<CStringArray>> m_lists;
};

double g_memchrRate = 0;
std::map<long, double> g_vectorscanRate;

const CStringArray& ListFor(long key) {
  return CCorpus::Get().List(size_t(key / 16), EShape(key % 16));
}

// Runs scan over every chunk of the first `bytes` of the page per iteration,
// times it, and reports MB/s and the ratio to memchr.
// Seconds that scan takes over every chunk of the first `bytes` of the page.
template <typename Scan>
double TimePass(size_t bytes, Scan scan) {
  const std::string& page = CCorpus::Get().Page();
  const auto start = std::chrono::steady_clock::now();
  long sum = 0;
  for (size_t at = 0; at < bytes; at += kChunk) sum += scan(page.data() + at, kChunk);
  benchmark::DoNotOptimize(sum);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reports MB/s over `seconds` for `bytes` an iteration, and the ratio to memchr.
double Report(benchmark::State& state, size_t bytes, double seconds) {
  const double rate = double(bytes) * double(state.iterations()) / seconds;
  state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
  state.counters["MBps"] = rate / 1e6;
  if (g_memchrRate > 0) state.counters["x_memchr"] = rate / g_memchrRate;
  return rate;
}

// Runs scan over every chunk of the first `bytes` of the page per iteration,
// times it, and reports MB/s and the ratio to memchr.
template <typename Scan>
double RunChunks(benchmark::State& state, size_t bytes, Scan scan) {
  double seconds = 0;
  for (auto _ : state) seconds += TimePass(bytes, scan);
  return Report(state, bytes, seconds);
}

// Answers per chunk, to check that an engine agrees with the matcher.
template <typename Scan>
std::vector<int> Answers(size_t bytes, Scan scan) {
  const std::string& page = CCorpus::Get().Page();
  std::vector<int> answers;
  for (size_t at = 0; at < bytes; at += kChunk) answers.push_back(scan(page.data() + at, kChunk));
  return answers;
}

const CKeywordMatcher& Matcher(long key) {
  static std::map<long, std::unique_ptr<CKeywordMatcher>> matchers;
  std::unique_ptr<CKeywordMatcher>& m = matchers[key];
  if (!m) {
    m.reset(new CKeywordMatcher);
    m->Build(ListFor(key));
  }
  return *m;
}

void BM_Memchr(benchmark::State& state) {
  g_memchrRate = 0;
  g_memchrRate = RunChunks(state, kPageSize, [](const char* p, size_t n) {
    return std::memchr(p, 0, n) != nullptr ? 1 : 0;
  });
}

void BM_Reference(benchmark::State& state, long key) {
  const size_t size = size_t(key / 16);
  // The plain loop is far too slow for the whole page with a long list.
  const size_t bytes = size <= 10 ? (size_t(8) << 20) : size <= 1000 ? (size_t(256) << 10) : 8 * kChunk;
  const CStringArray& list = ListFor(key);
  const CKeywordMatcher& matcher = Matcher(key);
  auto reference = [&](const char* p, size_t n) { return FindFirstKeyword(list, p, n); };
  if (Answers(bytes, reference) !=
      Answers(bytes, [&](const char* p, size_t n) { return matcher.FindFirst(p, n); })) {
    state.SkipWithError("the matcher disagrees with the reference loop");
    return;
  }
  RunChunks(state, bytes, reference);
}

class CVectorscan;
const CVectorscan* PeerOf(long key);
int PeerFirst(const CVectorscan& hs, const char* p, size_t n);

void BM_Matcher(benchmark::State& state, long key) {
  const CKeywordMatcher& matcher = Matcher(key);
  auto mine = [&](const char* p, size_t n) { return matcher.FindFirst(p, n); };
  const CVectorscan* peer = PeerOf(key);
  const double peerRate = g_vectorscanRate[key];
  if (peer != nullptr && peerRate > 0) {
    // In turn with vectorscan, pass by pass, so that a busy machine slows
    // both alike; a pass of about 20 ms of vectorscan's.
    const size_t bytes = std::min(kPageSize, std::max<size_t>(64 * kChunk, size_t(peerRate * 0.02) / kChunk * kChunk));
    double mineSeconds = 0, peerSeconds = 0;
    for (auto _ : state) {
      peerSeconds += TimePass(bytes, [&](const char* p, size_t n) { return PeerFirst(*peer, p, n); });
      mineSeconds += TimePass(bytes, mine);
    }
    Report(state, bytes, mineSeconds);
    state.counters["x_vectorscan"] = peerSeconds / mineSeconds;
  } else {
    RunChunks(state, kPageSize, mine);
  }
  std::vector<int> answers = Answers(kPageSize, mine);
  size_t hits = 0;
  for (int a : answers) hits += a >= 0;
  state.counters["chunks_hit"] = double(hits);
}

void BM_Build(benchmark::State& state, long key) {
  const CStringArray& list = ListFor(key);
  for (auto _ : state) {
    CKeywordMatcher matcher;
    matcher.Build(list);
    benchmark::DoNotOptimize(&matcher);
  }
}

#ifdef CORVANE_HAVE_VECTORSCAN

class CVectorscan {
 public:
  explicit CVectorscan(const CStringArray& list) {
    std::vector<const char*> patterns;
    std::vector<size_t> lengths;
    std::vector<unsigned> flags, ids;
    for (int i = 0; i < list.GetSize(); ++i) {
      patterns.push_back(list[i].GetString());
      lengths.push_back(list[i].GetLength());
      m_lengths.push_back(list[i].GetLength());
      flags.push_back(0);
      ids.push_back(i);
    }
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(patterns.data(), flags.data(), ids.data(), lengths.data(),
                             static_cast<unsigned>(patterns.size()), HS_MODE_BLOCK, nullptr,
                             &m_database, &error) != HS_SUCCESS) {
      hs_free_compile_error(error);
      m_database = nullptr;
      return;
    }
    hs_alloc_scratch(m_database, &m_scratch);
  }
  ~CVectorscan() {
    hs_free_scratch(m_scratch);
    hs_free_database(m_database);
  }
  bool Ok() const { return m_database != nullptr && m_scratch != nullptr; }

  // Byte matching alone: every match reported, none judged.
  long Raw(const char* text, size_t length) const {
    long count = 0;
    hs_scan(m_database, text, static_cast<unsigned>(length), 0, m_scratch, CountMatch, &count);
    return count;
  }

  // The whole answer: the boundary rule and the list order in the callback.
  int First(const char* text, size_t length) const {
    Context c{this, reinterpret_cast<const unsigned char*>(text), INT32_MAX};
    hs_scan(m_database, text, static_cast<unsigned>(length), 0, m_scratch, JudgeMatch, &c);
    return c.best == INT32_MAX ? -1 : c.best;
  }

 private:
  struct Context {
    const CVectorscan* self;
    const unsigned char* text;
    int best;
  };
  static int CountMatch(unsigned, unsigned long long, unsigned long long, unsigned, void* c) {
    ++*static_cast<long*>(c);
    return 0;
  }
  static int JudgeMatch(unsigned id, unsigned long long, unsigned long long to, unsigned,
                        void* context) {
    Context& c = *static_cast<Context*>(context);
    if (static_cast<int>(id) >= c.best) return 0;
    const size_t start = to - c.self->m_lengths[id];
    size_t q = start;
    while (q > 0 && IsAnsiLeadByte(c.text[q - 1])) --q;
    if ((start - q) % 2 == 0) c.best = static_cast<int>(id);
    return c.best == 0 ? 1 : 0;
  }

  hs_database_t* m_database = nullptr;
  hs_scratch_t* m_scratch = nullptr;
  std::vector<size_t> m_lengths;
};

const CVectorscan& Vectorscan(long key) {
  static std::map<long, std::unique_ptr<CVectorscan>> engines;
  std::unique_ptr<CVectorscan>& e = engines[key];
  if (!e) e.reset(new CVectorscan(ListFor(key)));
  return *e;
}

void BM_VectorscanRaw(benchmark::State& state, long key) {
  const CVectorscan& hs = Vectorscan(key);
  if (!hs.Ok()) {
    state.SkipWithError("vectorscan could not compile the list");
    return;
  }
  RunChunks(state, kPageSize, [&](const char* p, size_t n) { return hs.Raw(p, n); });
}

void BM_Vectorscan(benchmark::State& state, long key) {
  const CVectorscan& hs = Vectorscan(key);
  if (!hs.Ok()) {
    state.SkipWithError("vectorscan could not compile the list");
    return;
  }
  const CKeywordMatcher& matcher = Matcher(key);
  if (Answers(kPageSize, [&](const char* p, size_t n) { return hs.First(p, n); }) !=
      Answers(kPageSize, [&](const char* p, size_t n) { return matcher.FindFirst(p, n); })) {
    state.SkipWithError("the matcher disagrees with vectorscan");
    return;
  }
  g_vectorscanRate[key] =
      RunChunks(state, kPageSize, [&](const char* p, size_t n) { return hs.First(p, n); });
}

const CVectorscan* PeerOf(long key) {
  const CVectorscan& hs = Vectorscan(key);
  return hs.Ok() ? &hs : nullptr;
}
int PeerFirst(const CVectorscan& hs, const char* p, size_t n) { return hs.First(p, n); }

#else

class CVectorscan;
const CVectorscan* PeerOf(long) { return nullptr; }
int PeerFirst(const CVectorscan&, const char*, size_t) { return -1; }

#endif

// The lists: every shape at 10, 1,000 and 100,000 keywords, and the main
// one where the matcher changes its engine for long keywords.
std::vector<std::pair<size_t, EShape>> Lists() {
  std::vector<std::pair<size_t, EShape>> lists;
  for (size_t shape = 0; shape < sizeof kShapeNames / sizeof *kShapeNames; ++shape) {
    for (size_t size : {10, 1000, 100000}) lists.emplace_back(size, EShape(shape));
    if (EShape(shape) == EShape::kWords) {
      for (size_t size : {5000, 20000, 50000}) lists.emplace_back(size, EShape(shape));
    }
  }
  return lists;
}

template <typename Function>
benchmark::internal::Benchmark* Register(const char* what, size_t size, EShape shape,
                                         Function function) {
  const std::string name =
      std::string(what) + "/" + kShapeNames[int(shape)] + "/" + std::to_string(size);
  return benchmark::RegisterBenchmark(name.c_str(), function, CCorpus::ListKey(size, shape))
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace

// Registration order is run order: memchr first, then per list the peers
// before the matcher, so that its ratios are to figures of this run and of
// the same minute.
int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("BM_Memchr", BM_Memchr)->Unit(benchmark::kMillisecond)->UseRealTime();
  for (const auto& list : Lists()) {
    Register("BM_Reference", list.first, list.second, BM_Reference)->Iterations(1);
#ifdef CORVANE_HAVE_VECTORSCAN
    Register("BM_VectorscanRaw", list.first, list.second, BM_VectorscanRaw);
    Register("BM_Vectorscan", list.first, list.second, BM_Vectorscan);
#endif
    Register("BM_Matcher", list.first, list.second, BM_Matcher);
    Register("BM_Build", list.first, list.second, BM_Build);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
