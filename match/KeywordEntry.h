// One keyword of the compiled list: where its bytes lie in the matcher's pool.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>

struct KeywordEntry {
  int32_t index;    // position in the list
  uint32_t offset;  // into the pool
  uint32_t length;
};

// No keyword found: above every list index, so that any index beats it.
constexpr int32_t kNoKeyword = INT32_MAX;

inline uint32_t LoadWord32(const unsigned char* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;  // little-endian on every target we build
}
