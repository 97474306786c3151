// The keyword load against the plain libmdbsql loop that any program reading
// the same table would run, side by side on one database in each iteration:
// the time is ours, x_plain is our time over the loop's.
//
// Ours is the store's loader, as the filter's first Start and every other
// front end run it: the ADO wrappers, the native backend, the reader program
// and the list.
#include <benchmark/benchmark.h>

#include <glib.h>  // before mdbsql.h: mdbtools.h includes it inside extern "C"
#include <mdbsql.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

#include "KeywordLoad.h"
#include "KeywordTable.h"
#include "MdbWriter.h"

namespace {

// One database of count keywords a run, removed at exit.
const std::string& Database(int count) {
  static std::map<int, std::string> paths;
  static struct CRemove {
    ~CRemove() {
      for (const auto& p : paths) std::remove(p.second.c_str());
    }
  } remove;
  auto found = paths.find(count);
  if (found != paths.end()) return found->second;
  CMdbWriter writer;
  CMdbTable& table = writer.AddTable(kKeywordTable, {SMdbColumnDef::Text(kKeywordColumn)});
  table.Reserve(static_cast<size_t>(count));
  char buf[48];
  for (int i = 0; i < count; ++i) {
    std::snprintf(buf, sizeof buf, i % 3 ? "keyword %07d" : "关键词 %07d 一", i);
    table.AddRow({CMdbValue::Text(buf)});
  }
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/corvane-load-bench-" +
                           std::to_string(count) + ".mdb";
  std::string error;
  if (!writer.Save(path, error)) throw std::runtime_error(error);
  return paths[count] = path;
}

// What a program that only wants the rows does.
long PlainLoop(const std::string& path) {
  MdbSQL* sql = mdb_sql_init();
  long rows = 0;
  if (mdb_sql_open(sql, const_cast<char*>(path.c_str())) != nullptr && mdb_sql_run_query(sql, KeywordQuery().c_str()) != nullptr) {
    while (mdb_sql_fetch_row(sql, sql->cur_table)) {
      benchmark::DoNotOptimize(g_ptr_array_index(sql->bound_values, 0));
      ++rows;
    }
  }
  mdb_sql_exit(sql);
  return rows;
}

void BM_KeywordLoad(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& path = Database(count);
  double ours = 0, plain = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const SKeywordLoad load = LoadKeywordList(path);
    auto middle = std::chrono::steady_clock::now();
    const long rows = PlainLoop(path);
    auto end = std::chrono::steady_clock::now();
    if (load.keywords.GetSize() != count || rows != count) {
      state.SkipWithError("a load did not give every row");
      break;
    }
    const double oursSeconds = std::chrono::duration<double>(middle - start).count();
    ours += oursSeconds;
    plain += std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(oursSeconds);
  }
  state.counters["x_plain"] = plain > 0 ? ours / plain : 0;
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_KeywordLoad)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
