// The header page of an Access file: the signature, the version, and the
// area that Jet scrambles with a fixed RC4 key, which holds the creation date
// and the database password.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kJetHeaderSize = 0x100;  // what a reader needs of the first page
constexpr size_t kJetSignatureAt = 4;
constexpr char kJetSignature[] = "Standard Jet DB";  // with its NUL
constexpr size_t kJetVersionAt = 0x14;               // 0 Jet 3, 1 Jet 4
constexpr size_t kJetMaskedAt = 0x18;
constexpr size_t kJetPasswordAt = 0x42;
constexpr size_t kJetCreatedAt = 0x72;  // an OLE date (double)

// Applies the fixed RC4 mask to the scrambled area of header (at least
// kJetHeaderSize bytes); applying it again undoes it.
void ToggleJetHeaderMask(uint8_t* header, bool jet4);

// The password held by an unmasked header: Jet 4 keeps forty bytes of UCS-2
// masked with the whole days of the creation date, Jet 3 twenty bytes.
std::u16string JetPassword(const uint8_t* header, bool jet4);

// Stores password (at most 20 units) in an unmasked Jet 4 header whose
// creation date is already set; an empty one is stored as the bare mask.
void SetJetPassword(uint8_t* header, const std::u16string& password);
