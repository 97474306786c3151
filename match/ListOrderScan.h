// The plain list-order scan: one character-boundary search per keyword.
#pragma once

#include <cstddef>

#include "CString.h"

// Index of the first keyword of the list (in list order, whatever the position
// of its match) that occurs in text at a character boundary; -1 when none does.
int FindFirstKeyword(const CStringArray& keywords, const char* text, size_t length);
