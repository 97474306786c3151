// Code page 936 of every UTF-16 code unit, asked of iconv a block of units at
// a time when one of them is first needed, so that a process pays only for
// the blocks its text touches. Any number of threads may convert at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "WinTypes.h"

class CWideToAnsiTable {
 public:
  constexpr CWideToAnsiTable() = default;
  CWideToAnsiTable(const CWideToAnsiTable&) = delete;
  CWideToAnsiTable& operator=(const CWideToAnsiTable&) = delete;

  // Converts the n units of src into dst, which has room for room bytes, or
  // with no room only counts them; each unit the code page lacks becomes
  // replacement and sets replaced. bytes is how many the text takes.
  // ERROR_SUCCESS, ERROR_INSUFFICIENT_BUFFER, or ERROR_INVALID_PARAMETER
  // when iconv cannot convert to the code page at all.
  DWORD Convert(const WCHAR* src, size_t n, char* dst, size_t room, const char* replacement,
                size_t& bytes, bool& replaced);

 private:
  static constexpr uint32_t kBlockUnits = 256;

  // How many bytes unit takes (1 or 2) as far as is known: 0 for a unit the
  // code page lacks, and also while its block is not filled, so a loop that
  // already stops at 0 needs no check of its own.
  int Known(WCHAR unit) const { return m_length[unit].load(std::memory_order_acquire); }
  // How many bytes unit takes, its block filled first if need be; -1 when
  // iconv cannot convert to the code page.
  int Find(WCHAR unit) {
    const int known = Known(unit);
    if (known != 0 || m_filled[unit / kBlockUnits].load(std::memory_order_acquire)) return known;
    return Fill(unit / kBlockUnits) ? Known(unit) : -1;
  }
  bool Fill(uint32_t block);

  // A unit's two bytes (the second unused when it has one) are written
  // before its length, and its length, once, 0 to the final one, before its
  // block's mark: the lengths are read without a lock, the bytes only after
  // a length that is not 0.
  char m_bytes[0x10000][2] = {};
  std::atomic<uint8_t> m_length[0x10000] = {};
  std::atomic<bool> m_filled[0x10000 / kBlockUnits] = {};
  std::mutex m_fillLock;
};
