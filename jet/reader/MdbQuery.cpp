#include "MdbQuery.h"

#include <atomic>
#include <vector>

#include "ReaderProcess.h"
#include "RowWire.h"

namespace {

std::atomic<int> g_timeLimitMs{10000};

}  // namespace

void SetMdbQueryTimeLimit(int milliseconds) { g_timeLimitMs.store(milliseconds > 0 ? milliseconds : 1); }

HRESULT RunMdbQuery(const std::string& path, const std::string& statement, MdbResult& result) {
  result = MdbResult();
  std::vector<char> data;
  HRESULT hr = RunReaderProcess(path, statement, g_timeLimitMs.load(), data);
  if (FAILED(hr)) return hr;
  if (!DecodeRowWire(data, result)) {
    result = MdbResult();
    return E_FAIL;
  }
  return S_OK;
}
