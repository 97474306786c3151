#include "MdbQuery.h"

#include <atomic>
#include <memory>
#include <vector>

#include "ReaderProcess.h"

namespace {

// Long enough for a million keywords on a slow machine; a reader that libmdb
// sent into a loop on a damaged file is stopped here.
std::atomic<int> g_timeLimitMs{30000};

// Set by tests alone, never while a query runs.
std::unique_ptr<std::string> g_readerProgram;

}  // namespace

int SetMdbQueryTimeLimit(int milliseconds) { return g_timeLimitMs.exchange(milliseconds > 0 ? milliseconds : 1); }

std::string SetMdbReaderProgram(const std::string& path) {
  std::string previous = g_readerProgram != nullptr ? *g_readerProgram : std::string();
  g_readerProgram.reset(path.empty() ? nullptr : new std::string(path));
  return previous;
}

HRESULT RunMdbQuery(const std::string& path, const std::string& statement, CMdbRows& result, std::string& why) {
  result.Clear();
  std::vector<char> data;
  const std::string program = g_readerProgram != nullptr ? *g_readerProgram : MdbReaderProgramPath();
  HRESULT hr = RunReaderProcess(program, path, statement, g_timeLimitMs.load(), data, why);
  if (FAILED(hr)) return hr;
  if (result.Parse(std::move(data))) return S_OK;
  why = "not every row of its table could be read: the file is damaged or cut short";
  return E_FAIL;
}

void StopRunningMdbQueries() { StopReaderProcesses(); }
