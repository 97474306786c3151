// A gate on hashed three-byte pieces: a byte a slot, whose bit 0 says that
// some piece hashes to the slot and whose seven others stand for those
// pieces by seven values of more bits of their hash. A sample is tested with
// one multiply, one shift and one load (the fourth byte of a four-byte load
// is shifted out of the product): bit 0 of its slot is the first level, and
// only where it passes is the piece's own bit looked at, in the byte the
// first level loaded, so that the second level costs no access to memory.
// No gathers: on some processors that have them they cost more than the
// loads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "KeywordEntry.h"
#include "SlotHash.h"

class CPieceGate {
 public:
  static constexpr unsigned kLeastSlotBits = 12, kMostSlotBits = 18;

  // About 64 slots a piece: one not added passes the first level with odds
  // of about 1 in 64, its own bit with odds of about 1 in 450.
  void Reset(size_t pieces) {
    m_slotBits = SlotBitsFor(pieces);
    m_slots.assign(size_t(1) << m_slotBits, 0);
  }
  void Add(const unsigned char* piece) {
    const uint32_t h = Hash(uint32_t(piece[0]) | uint32_t(piece[1]) << 8 | uint32_t(piece[2]) << 16);
    m_slots[h >> (24 - m_slotBits)] |= static_cast<uint8_t>(1u | 1u << Own(h, m_slotBits));
  }

  static unsigned SlotBitsFor(size_t pieces) {
    return std::min(kMostSlotBits, std::max(kLeastSlotBits, Log2Ceil(pieces) + 6));
  }
  static size_t SlotsFor(size_t pieces) { return size_t(1) << SlotBitsFor(pieces); }

  // 24 bits from the piece in the low three bytes of word; its high byte
  // does not count.
  static uint32_t Hash(uint32_t word) { return (word * (kFactor << 8)) >> 8; }
  // The slot of the piece in the low three bytes of word: bit 0 is the
  // first level.
  template <unsigned kSlotBits>
  static uint8_t Slot(const uint8_t* slots, uint32_t word) {
    return slots[Hash(word) >> (24 - kSlotBits)];
  }
  // 1 when the piece in the low three bytes of word passes both levels, else 0.
  template <unsigned kSlotBits>
  static unsigned Passes(const uint8_t* slots, uint32_t word) {
    const uint32_t h = Hash(word);
    return (slots[h >> (24 - kSlotBits)] >> Own(h, kSlotBits)) & 1;
  }
  unsigned Passes(uint32_t word) const {
    const uint32_t h = Hash(word);
    return (m_slots[h >> (24 - m_slotBits)] >> Own(h, m_slotBits)) & 1;
  }
  unsigned SlotBits() const { return m_slotBits; }
  const uint8_t* Slots() const { return m_slots.data(); }

 private:
  static constexpr uint32_t kFactor = 0x5BD1E9;  // odd: a bijection of 24 bits
  // The piece's own bit in its slot, 1 to 7, from the six hash bits below
  // the slot's.
  static unsigned Own(uint32_t h, unsigned slotBits) {
    return 1 + ((((h >> (18 - slotBits)) & 63) * 7) >> 6);
  }

  std::vector<uint8_t> m_slots;
  unsigned m_slotBits = kLeastSlotBits;
};
