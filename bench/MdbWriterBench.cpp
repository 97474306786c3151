// Writing a keyword database: the whole file built in memory, as
// corvane-keywords does before its one write.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "MdbWriter.h"

static void BM_Write100kKeywords(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  std::vector<std::string> keywords;
  for (size_t i = 0; i < count; ++i) {
    char buf[48];
    // Indexes divisible by three, starting with 0, get the Chinese form, so a third of the rows
    // hold non-ASCII text; the number keeps every keyword distinct.
    std::snprintf(buf, sizeof buf, i % 3 ? "keyword %06zu" : "关键词 %06zu 一", i);
    keywords.push_back(buf);
  }
  size_t bytes = 0;
  for (auto _ : state) {
    // A fresh writer each iteration puts table setup, row adding and Build inside the timing,
    // while the keyword strings were made before the loop.
    CMdbWriter writer;
    CMdbTable& table = writer.AddTable("KeyWords", {SMdbColumnDef::Text("KeyWord")});
    table.Reserve(count);
    for (const std::string& k : keywords) table.AddRow({CMdbValue::Text(k)});
    std::vector<uint8_t> file;
    std::string error;
    if (!writer.Build(file, error)) state.SkipWithError(error.c_str());
    // Each iteration builds from the same rows, so the last size serves for the counter.
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_Write100kKeywords)->Arg(100000)->Unit(benchmark::kMillisecond);
