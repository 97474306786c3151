// A gate on hashed three-byte pieces in two levels: a byte a slot, which a
// test reads with one multiply, one shift and one load (the fourth byte of a
// four-byte load is shifted out of the product), and for the slots that
// pass, one bit a piece in 64-bit words, which lets far fewer through. No
// gathers: on some processors that have them they cost more than the loads.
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

  // About 64 slots and 256 bits a piece: one not added passes the first
  // level with odds of about 1 in 64, both with odds of about 1 in 256.
  void Reset(size_t pieces) {
    m_slotBits = SlotBitsFor(pieces);
    m_slots.assign(size_t(1) << m_slotBits, 0);
    m_wordBits = std::min(kMostSlotBits - 4, std::max(6u, Log2Ceil(pieces) + 2));
    m_words.assign(size_t(1) << m_wordBits, 0);
  }
  void Add(const unsigned char* piece) {
    const uint32_t h = Hash(uint32_t(piece[0]) | uint32_t(piece[1]) << 8 | uint32_t(piece[2]) << 16);
    m_slots[h >> (24 - m_slotBits)] = 1;
    m_words[h >> (24 - m_wordBits)] |= uint64_t(1) << (h & 63);
  }

  static unsigned SlotBitsFor(size_t pieces) {
    return std::min(kMostSlotBits, std::max(kLeastSlotBits, Log2Ceil(pieces) + 6));
  }
  static size_t SlotsFor(size_t pieces) { return size_t(1) << SlotBitsFor(pieces); }

  // 24 bits from the piece in the low three bytes of word; its high byte
  // does not count.
  static uint32_t Hash(uint32_t word) { return (word * (kFactor << 8)) >> 8; }
  // 1 when the piece in the low three bytes of word passes the first
  // level, else 0.
  template <unsigned kSlotBits>
  static uint8_t Slot(const uint8_t* slots, uint32_t word) {
    return slots[Hash(word) >> (24 - kSlotBits)];
  }
  // 1 when the piece in the low three bytes of word passes the second
  // level, else 0.
  unsigned Bit(uint32_t word) const {
    const uint32_t h = Hash(word);
    return static_cast<unsigned>(m_words[h >> (24 - m_wordBits)] >> (h & 63)) & 1;
  }
  unsigned SlotBits() const { return m_slotBits; }
  const uint8_t* Slots() const { return m_slots.data(); }

 private:
  static constexpr uint32_t kFactor = 0x5BD1E9;  // odd: a bijection of 24 bits
  std::vector<uint8_t> m_slots;
  std::vector<uint64_t> m_words;
  unsigned m_slotBits = kLeastSlotBits, m_wordBits = 6;
};
