// A native test for UTF-16LE text without a mark. Markup and Latin text in
// UTF-16LE has a zero high byte in most code units, and narrow text (ASCII,
// GBK, UTF-8) has no zero bytes at all; that split decides it.
#include "Nls.h"

BOOL IsTextUnicode(const void* buffer, int size, int* /*result*/) {
  if (buffer == nullptr || size < 2) return FALSE;
  const BYTE* bytes = static_cast<const BYTE*>(buffer);
  const int units = size / 2;
  if (bytes[0] == 0xFF && bytes[1] == 0xFE) return TRUE;
  if (bytes[0] == 0xFE && bytes[1] == 0xFF) return FALSE;  // big-endian mark

  int narrowHigh = 0;  // low byte set, high byte zero: U+0001..U+00FF
  int narrowLow = 0;   // low byte zero, high byte set: what big-endian text shows
  int nulUnits = 0;
  for (int i = 0; i < units; ++i) {
    const BYTE low = bytes[2 * i];
    const BYTE high = bytes[2 * i + 1];
    if (low == 0 && high == 0) {
      ++nulUnits;
    } else if (high == 0) {
      ++narrowHigh;
    } else if (low == 0) {
      ++narrowLow;
    }
  }
  if (nulUnits > 0 && nulUnits * 16 > units) return FALSE;  // binary, not text
  // A quarter of the units in the Latin range is far beyond chance for narrow
  // text, where a zero byte never occurs.
  return narrowHigh * 4 >= units && narrowHigh > narrowLow ? TRUE : FALSE;
}
