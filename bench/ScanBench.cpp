// Keyword scan throughput on one generated 100 MiB GBK page, scanned in the
// 2048-byte chunks that the filter sees, with lists of 10, 1,000 and 100,000
// keywords of two hanzi or more (or four ASCII letters or more), the same
// lists of 1,000 and 100,000 with every tenth keyword a single hanzi
// ("mixed"), and lists of 5,000, 20,000 and 50,000 around the size where the
// matcher changes its engine for long keywords. Every engine runs in the same process, so the ratios between them
// hold even on a busy machine: x_memchr is MB/s over memchr's MB/s, and
// x_vectorscan the matcher's MB/s over vectorscan's with the same list.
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

constexpr size_t kPageSize = size_t(100) << 20;
constexpr size_t kChunk = 2048;
constexpr size_t kLargestList = 100000;

class CCorpus {
 public:
  static const CCorpus& Get() {
    static const CCorpus corpus;
    return corpus;
  }
  const std::string& Page() const { return m_page; }
  // The first `size` words; mixed: every tenth of them a single hanzi, drawn
  // like the page's own, so that these keywords meet the page everywhere.
  const CStringArray& List(size_t size, bool mixed) const {
    std::unique_ptr<CStringArray>& list = m_lists[ListKey(size, mixed)];
    if (!list) {
      list.reset(new CStringArray);
      for (size_t i = 0; i < size; ++i) {
        const std::string& w = mixed && i % 10 == 9 ? m_singles[i / 10] : m_words[i];
        list->Add(CString(w.data(), w.size()));
      }
    }
    return *list;
  }
  static long ListKey(size_t size, bool mixed) { return long(size) * 2 + (mixed ? 1 : 0); }

 private:
  CCorpus() : m_random(936) {
    std::vector<std::string>& words = m_words;
    for (size_t i = 0; i < kLargestList; ++i) words.push_back(Word());
    // The page: markup, ASCII and mostly GB2312 hanzi in paragraphs.
    m_page.reserve(kPageSize + 4096);
    while (m_page.size() < kPageSize) {
      m_page += "<p class=\"c\">";
      const size_t n = 20 + Below(400);
      for (size_t i = 0; i < n; ++i) {
        const size_t kind = Below(40);
        if (kind == 0) {
          m_page += "\xA3\xAC";  // full-width comma
        } else if (kind == 1) {
          m_page += " web 2024 ";
        } else {
          m_page += Hanzi();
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
      const size_t start = m_page.find("<p", Below(kPageSize - 64));
      if (start == std::string::npos || start + 16 > kPageSize) continue;
      if (p % 4 == 0) {
        m_page.replace(start, w.size(), w);  // at a boundary: markup starts one
      } else if (static_cast<unsigned char>(w[0]) >= 0x81) {
        // A lead byte before it turns its first byte into a trail byte.
        const std::string across = "\xB0" + w + "\xA1";
        m_page.replace(start, across.size(), across);
      }
    }
    for (size_t i = 0; i < kLargestList / 10; ++i) m_singles.push_back(Hanzi());
  }

  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }
  std::string Hanzi() {
    std::string s(2, '\0');
    s[0] = static_cast<char>(0xB0 + Below(0xF8 - 0xB0));
    s[1] = static_cast<char>(0xA1 + Below(0xFF - 0xA1));
    return s;
  }
  // Mostly words of two to six hanzi; some ASCII ones.
  std::string Word() {
    if (Below(20) == 0) {
      std::string s;
      for (size_t n = 4 + Below(7); n > 0; --n) s += static_cast<char>('a' + Below(26));
      return s;
    }
    const size_t r = Below(100);
    const size_t n = r < 20 ? 2 : r < 55 ? 3 : r < 85 ? 4 : 5 + Below(2);
    std::string s;
    for (size_t i = 0; i < n; ++i) s += Hanzi();
    return s;
  }

  std::mt19937 m_random;
  std::string m_page;
  std::vector<std::string> m_words, m_singles;
  mutable std::map<long, std::unique_ptr<CStringArray>> m_lists;
};

double g_memchrRate = 0;
std::map<long, double> g_vectorscanRate;

long ListOf(const benchmark::State& state) {
  return CCorpus::ListKey(size_t(state.range(0)), state.range(1) != 0);
}
const CStringArray& ListFor(long key) { return CCorpus::Get().List(size_t(key / 2), key % 2 != 0); }

// Runs scan over every chunk of the first `bytes` of the page per iteration,
// times it, and reports MB/s and the ratio to memchr.
template <typename Scan>
double RunChunks(benchmark::State& state, size_t bytes, Scan scan) {
  const std::string& page = CCorpus::Get().Page();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    long sum = 0;
    for (size_t at = 0; at < bytes; at += kChunk) sum += scan(page.data() + at, kChunk);
    benchmark::DoNotOptimize(sum);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double rate = double(bytes) * double(state.iterations()) / seconds;
  state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
  state.counters["MBps"] = rate / 1e6;
  if (g_memchrRate > 0) state.counters["x_memchr"] = rate / g_memchrRate;
  return rate;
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

void BM_Reference(benchmark::State& state) {
  const size_t size = state.range(0);
  // The plain loop is far too slow for the whole page with a long list.
  const size_t bytes = size <= 10 ? (size_t(8) << 20) : size <= 1000 ? (size_t(256) << 10) : 8 * kChunk;
  const CStringArray& list = ListFor(ListOf(state));
  const CKeywordMatcher& matcher = Matcher(ListOf(state));
  auto reference = [&](const char* p, size_t n) { return FindFirstKeyword(list, p, n); };
  if (Answers(bytes, reference) !=
      Answers(bytes, [&](const char* p, size_t n) { return matcher.FindFirst(p, n); })) {
    state.SkipWithError("the matcher disagrees with the reference loop");
    return;
  }
  RunChunks(state, bytes, reference);
}

void BM_Matcher(benchmark::State& state) {
  const CKeywordMatcher& matcher = Matcher(ListOf(state));
  const double rate =
      RunChunks(state, kPageSize, [&](const char* p, size_t n) { return matcher.FindFirst(p, n); });
  const double peer = g_vectorscanRate[ListOf(state)];
  if (peer > 0) state.counters["x_vectorscan"] = rate / peer;
  std::vector<int> answers = Answers(kPageSize, [&](const char* p, size_t n) { return matcher.FindFirst(p, n); });
  size_t hits = 0;
  for (int a : answers) hits += a >= 0;
  state.counters["chunks_hit"] = double(hits);
}

void BM_Build(benchmark::State& state) {
  const CStringArray& list = ListFor(ListOf(state));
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

void BM_VectorscanRaw(benchmark::State& state) {
  const CVectorscan& hs = Vectorscan(ListOf(state));
  if (!hs.Ok()) {
    state.SkipWithError("vectorscan could not compile the list");
    return;
  }
  RunChunks(state, kPageSize, [&](const char* p, size_t n) { return hs.Raw(p, n); });
}

void BM_Vectorscan(benchmark::State& state) {
  const CVectorscan& hs = Vectorscan(ListOf(state));
  if (!hs.Ok()) {
    state.SkipWithError("vectorscan could not compile the list");
    return;
  }
  const CKeywordMatcher& matcher = Matcher(ListOf(state));
  if (Answers(kPageSize, [&](const char* p, size_t n) { return hs.First(p, n); }) !=
      Answers(kPageSize, [&](const char* p, size_t n) { return matcher.FindFirst(p, n); })) {
    state.SkipWithError("the matcher disagrees with vectorscan");
    return;
  }
  g_vectorscanRate[ListOf(state)] =
      RunChunks(state, kPageSize, [&](const char* p, size_t n) { return hs.First(p, n); });
}

#endif

// Arguments: list size, mixed (1: every tenth keyword a single hanzi).
void MainLists(benchmark::internal::Benchmark* b) {
  b->ArgNames({"keywords", "mixed"});
  b->Args({10, 0})->Args({1000, 0})->Args({100000, 0})->Args({1000, 1})->Args({100000, 1});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}
void Lists(benchmark::internal::Benchmark* b) {
  MainLists(b);
  b->Args({5000, 0})->Args({20000, 0})->Args({50000, 0});
}

}  // namespace

// Registration order is run order: memchr first, then per list size the
// peers before the matcher, so that its ratios are to figures of this run.
BENCHMARK(BM_Memchr)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Reference)->Apply(MainLists)->Iterations(1);
#ifdef CORVANE_HAVE_VECTORSCAN
BENCHMARK(BM_VectorscanRaw)->Apply(Lists);
BENCHMARK(BM_Vectorscan)->Apply(Lists);
#endif
BENCHMARK(BM_Matcher)->Apply(Lists);
BENCHMARK(BM_Build)->Apply(Lists);

BENCHMARK_MAIN();
