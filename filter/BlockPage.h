// The warning page that replaces the rest of a page holding a keyword.
#pragma once

#include "CString.h"

// The GB2312 page naming keyword, which goes in unescaped, as its bytes stand:
// BlockPageHead(), the keyword, BlockPageTail().
CString BuildBlockPage(const char* keyword);
const CString& BlockPageHead();
const CString& BlockPageTail();
