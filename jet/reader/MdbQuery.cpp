#include "MdbQuery.h"

#include <atomic>
#include <vector>

#include "ReaderProcess.h"
#include "RowWireReader.h"

namespace {

// Long enough for a million keywords on a slow machine; a reader that libmdb
// sent into a loop on a damaged file is stopped here.
std::atomic<int> g_timeLimitMs{30000};

}  // namespace

int SetMdbQueryTimeLimit(int milliseconds) { return g_timeLimitMs.exchange(milliseconds > 0 ? milliseconds : 1); }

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
