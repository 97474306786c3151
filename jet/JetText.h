// Text as Jet 4 stores it: UCS-2 little-endian, or the compressed form
// FF FE <bytes> in which a 0x00 byte toggles between one byte per character
// (high byte zero) and two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Why the readers could not give this text back exactly, or nullptr when they
// can: U+0000 ends the C strings mdbtools returns, and mdbtools turns each
// half of a character beyond U+FFFF into '?'.
const char* JetTextProblem(const std::u16string& text);

// Appends the stored bytes of text. Compresses when allowed, possible and
// shorter. A text that starts with U+FEFF would read as compressed when
// stored plain, so it is always compressed; false when it cannot be.
bool AppendJetText(const std::u16string& text, bool mayCompress, std::vector<uint8_t>& out);

// The text of size stored bytes, in either form, into out. An odd last byte
// of the plain form, or a cut unit of the compressed one, is dropped.
void DecodeJetText(const uint8_t* bytes, size_t size, std::u16string& out);
