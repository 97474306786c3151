// The header page of an Access file: the signature, the version, and the
// area that Jet scrambles with a fixed RC4 key, which holds the creation date
// and the database password.
#pragma once

#include <cstdint>
#include <string>

#include "JetFormat.h"

// Applies the fixed RC4 mask to the scrambled area of header (at least
// kJetHeaderSize bytes); applying it again undoes it.
void ToggleJetHeaderMask(uint8_t* header, bool jet4);

// The password held by an unmasked header: Jet 4 keeps forty bytes of UCS-2
// masked with the whole days of the creation date, Jet 3 twenty bytes.
std::u16string JetPassword(const uint8_t* header, bool jet4);

// Makes the zeroed first page of a new Jet 4 file its header: code page
// 1252, no database key, the general sort order, the creation date and an
// empty password, masked.
void WriteJet4Header(uint8_t* header, double creationDate);

// Stores password (at most 20 units) in an unmasked Jet 4 header whose
// creation date is already set; an empty one is stored as the bare mask.
void SetJetPassword(uint8_t* header, const std::u16string& password);
