// Sizing and probing of the engines' open-addressed tables.
#pragma once

#include <cstddef>
#include <cstdint>

// The least b with 2^b >= n.
inline unsigned Log2Ceil(size_t n) {
  unsigned b = 0;
  while ((size_t(1) << b) < n) ++b;
  return b;
}

// Spreads a key of up to four bytes over the slot bits; tables take the high
// bits (shift) or mask the low ones.
inline uint32_t HashSlot(uint32_t w) { return (w ^ (w >> 15)) * 0x85EBCA6Bu; }
