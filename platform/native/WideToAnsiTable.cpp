#include "WideToAnsiTable.h"

#include <errno.h>

#include <algorithm>
#include <cstring>

#include "Iconv.h"

namespace {

constexpr int kMaxLength = 2;

// Code page 936 is ASCII, 0x80 and 0xFF in one byte, and a lead byte
// 0x81-0xFE with a trail byte in two.
int CharLength(unsigned char lead) { return lead >= 0x81 && lead <= 0xFE ? 2 : 1; }

// A unit's bytes and how many they are (0 when the code page lacks it).
struct CUnitBytes {
  char bytes[2];
  uint8_t length;
};

CUnitBytes Entry(const char* bytes, int length) {
  return {{bytes[0], length == 2 ? bytes[1] : '\0'}, static_cast<uint8_t>(length)};
}

// What iconv makes of unit on its own.
CUnitBytes UnitEntry(iconv_t cd, uint32_t unit) {
  char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  char out[8];
  char* ip = in;
  char* op = out;
  size_t inLeft = sizeof in, outLeft = sizeof out;
  const size_t r = iconv(cd, &ip, &inLeft, &op, &outLeft);
  const size_t n = sizeof out - outLeft;
  if (r == static_cast<size_t>(-1) || inLeft != 0 || n == 0 || n > kMaxLength) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return {};
  }
  return Entry(out, static_cast<int>(n));
}

// The entries of count units from the bytes iconv made of them together;
// false unless the bytes are exactly one character a unit.
bool SplitCharacters(const char* bytes, size_t length, uint32_t count, CUnitBytes* entries) {
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (at == length) return false;
    const int n = CharLength(static_cast<unsigned char>(bytes[at]));
    if (at + n > length) return false;
    entries[i] = Entry(bytes + at, n);
    at += n;
  }
  return at == length;
}

}  // namespace

DWORD CWideToAnsiTable::Convert(const WCHAR* src, size_t n, char* dst, size_t room,
                                const char* replacement, size_t& bytes, bool& replaced) {
  const size_t replacementLength = std::strlen(replacement);
  replaced = false;
  size_t count = 0;
  size_t i = 0;
  while (i < n) {
    // While the room holds two bytes for every unit left, no unit needs a
    // check of its own until one has no known bytes.
    if (room != 0 && (room - count) / 2 >= n - i) {
      // Locals of its own, so that the loop keeps them in registers.
      char* out = dst + count;
      for (; i < n; ++i) {
        // Read once: the load of its length orders what follows it.
        const WCHAR unit = src[i];
        const int k = Known(unit);
        if (k == 0) break;
        // An unused second byte lies within the room.
        std::memcpy(out, m_bytes[unit], 2);
        out += k;
      }
      count = static_cast<size_t>(out - dst);
      if (i == n) break;
    }
    const int found = Find(src[i]);
    if (found < 0) return ERROR_INVALID_PARAMETER;
    const size_t k = static_cast<size_t>(found);
    if (k == 0) {
      replaced = true;
      if (room != 0 && count + replacementLength > room) return ERROR_INSUFFICIENT_BUFFER;
      if (room != 0) std::memcpy(dst + count, replacement, replacementLength);
      count += replacementLength;
    } else if (room == 0) {
      count += k;
    } else if (count + 2 <= room) {
      std::memcpy(dst + count, m_bytes[src[i]], 2);
      count += k;
    } else if (count + k <= room) {
      dst[count] = m_bytes[src[i]][0];
      count += k;
    } else {
      return ERROR_INSUFFICIENT_BUFFER;
    }
    ++i;
  }
  bytes = count;
  return ERROR_SUCCESS;
}

// Each call of iconv costs about as much as the units it converts, but one
// that fails converts the rest of its input again to find the unit at fault.
// So the units go in runs that double while they convert and shrink to one
// unit after a failure: a block of characters is one call, and a block the
// code page lacks is a call per unit, as a unit-by-unit fill would be.
bool CWideToAnsiTable::Fill(uint32_t block) {
  std::lock_guard<std::mutex> hold(m_fillLock);
  if (m_filled[block].load(std::memory_order_relaxed)) return true;
  CIconv converter("CP936", "UTF-16LE");
  if (!converter.Valid()) return false;
  iconv_t cd = converter.Get();

  const uint32_t first = block * kBlockUnits;
  char in[2 * kBlockUnits];
  for (uint32_t i = 0; i < kBlockUnits; ++i) {
    in[2 * i] = static_cast<char>((first + i) & 0xFF);
    in[2 * i + 1] = static_cast<char>((first + i) >> 8);
  }
  CUnitBytes entries[kBlockUnits] = {};
  uint32_t done = 0, run = kBlockUnits;
  while (done < kBlockUnits) {
    char out[2 * kMaxLength * kBlockUnits];
    char* ip = in + 2 * done;
    char* op = out;
    size_t inLeft = 2 * std::min(run, kBlockUnits - done), outLeft = sizeof out;
    const size_t r = iconv(cd, &ip, &inLeft, &op, &outLeft);
    const int failure = r == static_cast<size_t>(-1) ? errno : 0;
    const uint32_t converted = static_cast<uint32_t>(ip - (in + 2 * done)) / 2;
    if (!SplitCharacters(out, static_cast<size_t>(op - out), converted, entries + done)) {
      // Not a character a unit: each on its own, as iconv says of it.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      for (uint32_t i = done; i < done + converted; ++i) entries[i] = UnitEntry(cd, first + i);
    }
    done += converted;
    if (failure == 0) {
      run = std::min(2 * run, kBlockUnits);
    } else if (failure != E2BIG || converted == 0) {
      // The code page lacks this unit (a surrogate, alone or in a pair,
      // among them: it has nothing beyond the basic plane).
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      ++done;
      run = 1;
    }
  }

  for (uint32_t i = 0; i < kBlockUnits; ++i) {
    if (entries[i].length == 0) continue;
    std::memcpy(m_bytes[first + i], entries[i].bytes, 2);
    m_length[first + i].store(entries[i].length, std::memory_order_release);
  }
  m_filled[block].store(true, std::memory_order_release);
  return true;
}
