// Keywords of one to three bytes folded into tables of 256 bits that byte
// shuffles read for 16 or 32 text positions at once. A table answers for one
// byte of a position, or one byte made from two (a hash of the pair); its bit
// (row, col) is that byte's low nibble and high nibble. A position passes for
//  - a keyword of one byte: by its first byte;
//  - one of two bytes: by three hashes of its first two bytes, each in its
//    own table: a hundred hanzi fill a third of a table, so one hash lets a
//    third of a hanzi text through, three one position in fifteen (four cost
//    more than the fewer positions they pass save);
//  - one of three bytes: by three hashes of its first two bytes and by its
//    third byte, which tells a hanzi followed by a letter from one followed
//    by another hanzi.
// The shuffles that read the tables: PairMasksSsse3.h, PairMasksAvx2.h.
#pragma once

#include <cstddef>
#include <cstdint>


struct CPairMasks {
  static constexpr int kHashes = 3;

  struct CTable {
    void Set(unsigned byte) { bits[byte >> 7][byte & 15] |= static_cast<uint8_t>(1u << (byte >> 4 & 7)); }
    alignas(16) uint8_t bits[2][16] = {};  // [high nibble 0-7, 8-15][low nibble] -> a bit per high nibble
  };

  // The byte hash h makes of a pair.
  static unsigned Hash(int h, unsigned b0, unsigned b1) {
    switch (h) {
      case 0: return (b0 & 15) | (b1 & 15) << 4;
      case 1: return ((b0 & 15) ^ (b1 >> 4)) | ((b0 >> 4) ^ (b1 & 15)) << 4;
      default: return (b0 + b1) & 255;
    }
  }

  void Add(const unsigned char* keyword, size_t length) {
    if (length == 1) {
      single.Set(keyword[0]);
      hasSingles = true;
      return;
    }
    CTable* tables = length == 2 ? pairs : triples;
    for (int h = 0; h < kHashes; ++h) tables[h].Set(Hash(h, keyword[0], keyword[1]));
    if (length == 2) {
      hasPairs = true;
    } else {
      third.Set(keyword[2]);
      hasTriples = true;
    }
  }

  // The tables by number: pairs' hashes, triples' hashes, third, single.
  static constexpr int kTables = 2 * kHashes + 2, kThird = 2 * kHashes, kSingle = kThird + 1;
  const CTable& Table(int k) const {
    return k < kHashes ? pairs[k] : k < kThird ? triples[k - kHashes] : k == kThird ? third : single;
  }

  CTable pairs[kHashes], triples[kHashes], third, single;
  bool hasPairs = false, hasTriples = false, hasSingles = false;
};
