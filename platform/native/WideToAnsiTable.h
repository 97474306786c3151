// Code page 936 of every UTF-16 code unit, asked of iconv a block of units at
// a time when one of them is first needed, so that a process pays only for
// the blocks its text touches.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "WinTypes.h"

class CWideToAnsiTable {
 public:
  // An entry holds a unit's bytes in its low 16 bits, the first lowest, and
  // how many they are (1 or 2) above them; 0 is a unit the code page lacks.
  static int Length(uint32_t entry) { return static_cast<int>(entry >> 16); }
  static char Byte(uint32_t entry, int i) { return static_cast<char>(entry >> (8 * i)); }

  constexpr CWideToAnsiTable() = default;
  CWideToAnsiTable(const CWideToAnsiTable&) = delete;
  CWideToAnsiTable& operator=(const CWideToAnsiTable&) = delete;

  // The entry of unit as far as it is known: 0 also while its block is not
  // filled, so a loop that already stops at 0 needs no check of its own.
  uint32_t Known(WCHAR unit) const { return m_entries[unit].load(std::memory_order_relaxed); }

  // The entry of unit, its block filled first if need be; false when iconv
  // cannot convert to the code page at all.
  bool Find(WCHAR unit, uint32_t& entry) {
    entry = Known(unit);
    if (entry != 0 || m_filled[unit / kBlockUnits].load(std::memory_order_acquire)) return true;
    if (!Fill(unit / kBlockUnits)) return false;
    entry = Known(unit);
    return true;
  }

 private:
  static constexpr uint32_t kBlockUnits = 256;

  bool Fill(uint32_t block);

  // Written once each, 0 to the final entry, before its block's mark; read
  // without a lock.
  std::atomic<uint32_t> m_entries[0x10000] = {};
  std::atomic<bool> m_filled[0x10000 / kBlockUnits] = {};
  std::mutex m_fillLock;
};
