#include "MdbQuery.h"

#include <atomic>
#include <vector>

#include "ReaderProcess.h"

namespace {

// Long enough for a million keywords on a slow machine; a reader that libmdb
// sent into a loop on a damaged file is stopped here.
std::atomic<int> g_timeLimitMs{30000};

}  // namespace

int SetMdbQueryTimeLimit(int milliseconds) { return g_timeLimitMs.exchange(milliseconds > 0 ? milliseconds : 1); }

HRESULT RunMdbQuery(const std::string& path, const std::string& statement, CMdbRows& result) {
  result.Clear();
  std::vector<char> data;
  HRESULT hr = RunReaderProcess(path, statement, g_timeLimitMs.load(), data);
  if (FAILED(hr)) return hr;
  return result.Parse(std::move(data)) ? S_OK : E_FAIL;
}

void StopRunningMdbQueries() { StopReaderProcesses(); }
