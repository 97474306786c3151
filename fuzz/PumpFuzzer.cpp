// The pump, differentially: what the consumer receives against the model.
#include <cstdio>
#include <cstdlib>

#include "PumpHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PumpResult result = RunPump(data, size);
  if (!result.failure.empty()) {
    std::fprintf(stderr, "pump: %s\n", result.failure.c_str());
    std::abort();
  }
  return 0;
}
