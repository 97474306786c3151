// Drives one filter object through Start, Read and Terminate from an encoded
// script, and checks what the consumer receives against a small model of the
// road of a page run on the same source answers.
//
// The input, byte by byte:
//   flags      bit 0: Start without PI_FILTER_MODE; bit 1: filter data without
//              a source; bit 2: no consumer sink
//   keywords   a count (mod 6), then per keyword a length (mod 9) and its bytes
//   steps      a count, then 4 bytes per step: kind, 16-bit length (LE), the
//              consumer's buffer size code
//   page       the rest
// Each step is one consumer Read (or one call of the kinds that are not
// answers); answer steps are queued for the source, which takes them in order
// when it is read and plays the page through to its end once they run out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct PumpOptions {
  // Called with true right before each call into the filter and with false
  // right after it, so a test can confine injected faults to the filter.
  void (*around)(bool inFilter) = nullptr;
  // Whether E_OUTOFMEMORY from the filter is an accepted end of the page.
  bool outOfMemoryEnds = false;
};

struct PumpResult {
  std::string failure;  // empty when every check held
  bool endedOutOfMemory = false;
  size_t sourceReads = 0;
  size_t received = 0;
};

PumpResult RunPump(const uint8_t* data, size_t size, const PumpOptions& options = PumpOptions());
