// Text as Jet 4 stores it: UCS-2 little-endian, or the compressed form
// FF FE <bytes> in which a 0x00 byte toggles between one byte per character
// (high byte zero) and two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Strict UTF-8 to UTF-16 (no overlongs, no surrogate code points, nothing
// above U+10FFFF). On failure, why says what and at which byte.
bool Utf8ToUtf16(const std::string& utf8, std::u16string& out, std::string* why = nullptr);

// Why the readers could not give this text back exactly, or nullptr when they
// can: U+0000 ends the C strings mdbtools returns, and mdbtools turns each
// half of a character beyond U+FFFF into '?'.
const char* JetTextProblem(const std::u16string& text);

// Appends the stored bytes of text. Compresses when allowed, possible and
// shorter. A text that starts with U+FEFF would read as compressed when
// stored plain, so it is always compressed; false when it cannot be.
bool AppendJetText(const std::u16string& text, bool mayCompress, std::vector<uint8_t>& out);
