// The native table from UTF-16 to code page 936: what filling it costs a
// process, beside asking iconv one unit at a time, and what a wide page costs
// through it.
//
//   BM_Fill/blocks  a fresh table's first conversion of one unit from each of
//                   `blocks` blocks of 256 units: 82 are the blocks of the
//                   common hanzi (U+4E00-U+9FFF), as a list of hanzi keywords
//                   touches them; 256 are every unit. x_unit_by_unit is our
//                   time over a loop that asks iconv for each unit of the
//                   same blocks on its own.
//   BM_WidePage     a GB2312 text with markup, as UTF-16, in chunks of 1,024
//                   units through a filled table, as the filter converts a
//                   UTF-16 page.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "native/Nls.h"
#include "native/WideToAnsiTable.h"

namespace {

constexpr unsigned kBlockUnits = 256;

// The first unit of each block in the benchmark's range.
std::vector<WCHAR> FirstUnits(int blocks) {
  const unsigned first = blocks == 256 ? 0 : 0x4E;
  std::vector<WCHAR> units;
  for (unsigned b = first; b < first + static_cast<unsigned>(blocks); ++b) {
    units.push_back(static_cast<WCHAR>(b * kBlockUnits));
  }
  return units;
}

// Every unit of the blocks, each asked of iconv on its own; how many it has.
int UnitByUnit(const std::vector<WCHAR>& firstUnits) {
  iconv_t cd = iconv_open("CP936", "UTF-16LE");
  int mapped = 0;
  for (WCHAR first : firstUnits) {
    for (unsigned u = first; u < first + kBlockUnits; ++u) {
      char in[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
      char out[8];
      char *ip = in, *op = out;
      size_t inLeft = 2, outLeft = sizeof out;
      if (iconv(cd, &ip, &inLeft, &op, &outLeft) == static_cast<size_t>(-1)) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
      } else {
        ++mapped;
      }
    }
  }
  iconv_close(cd);
  return mapped;
}

void BM_Fill(benchmark::State& state) {
  const std::vector<WCHAR> units = FirstUnits(static_cast<int>(state.range(0)));
  double ours = 0, unitByUnit = 0;
  for (auto _ : state) {
    auto table = std::make_unique<CWideToAnsiTable>();
    char out[2 * 256];
    size_t bytes = 0;
    bool replaced = false;
    auto start = std::chrono::steady_clock::now();
    for (WCHAR unit : units) table->Convert(&unit, 1, out, sizeof out, "?", bytes, replaced);
    auto middle = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(UnitByUnit(units));
    auto end = std::chrono::steady_clock::now();
    const double oursSeconds = std::chrono::duration<double>(middle - start).count();
    ours += oursSeconds;
    unitByUnit += std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(oursSeconds);
  }
  state.counters["x_unit_by_unit"] = unitByUnit > 0 ? ours / unitByUnit : 0;
}
BENCHMARK(BM_Fill)->Arg(82)->Arg(256)->UseManualTime()->Unit(benchmark::kMicrosecond);

// About 4 MiB of UTF-16: runs of GB2312 hanzi between pieces of markup.
std::vector<WCHAR> WidePage() {
  std::mt19937 random(936);
  const char* markup[] = {"<p>", "</p>\n", "<a href=\"/n/", "\">", "</a>", " news ", "2026 "};
  std::string gbk;
  while (gbk.size() < 2u << 20) {
    if (random() % 10 < 3) {
      gbk += markup[random() % 7];
    } else {
      for (unsigned n = 2 + random() % 11; n > 0; --n) {
        gbk += static_cast<char>(0xB0 + random() % 39);
        gbk += static_cast<char>(0xA1 + random() % 94);
      }
    }
  }
  std::vector<WCHAR> wide(gbk.size());
  const int n = MultiByteToWideChar(CP_ACP, 0, gbk.data(), static_cast<int>(gbk.size()), wide.data(),
                                    static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return wide;
}

void BM_WidePage(benchmark::State& state) {
  const std::vector<WCHAR> page = WidePage();
  constexpr size_t kChunk = 1024;
  std::vector<char> out(2 * kChunk + 1);
  for (auto _ : state) {
    for (size_t at = 0; at < page.size(); at += kChunk) {
      const size_t n = std::min(kChunk, page.size() - at);
      benchmark::DoNotOptimize(WideCharToMultiByte(CP_ACP, 0, page.data() + at, static_cast<int>(n),
                                                   out.data(), static_cast<int>(out.size()), nullptr, nullptr));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size() * sizeof(WCHAR)));
}
BENCHMARK(BM_WidePage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
