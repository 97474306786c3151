// The plain list-order scan: one character-boundary search per keyword. The
// matcher must answer what it answers; nothing else needs it to be fast.
#pragma once

#include <cstddef>

#include "BoundaryRule.h"
#include "CString.h"

// Index of the first keyword of the list (in list order, whatever the position
// of its match) that occurs in text at a character boundary of the ANSI code
// page; -1 when none does.
int FindFirstKeyword(const CStringArray& keywords, const char* text, size_t length);

// The same where `rule` says characters start, the walk standing at `start`
// before text[0]; byte by byte, with none of the rule's shortcuts.
int FindFirstKeyword(const CStringArray& keywords, const char* text, size_t length,
                     const CBoundaryRule& rule, CWalkState start);
