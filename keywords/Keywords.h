// The process-wide keyword list: filled once, then only read by every filter.
#pragma once

#include "KeywordMatcher.h"
#include "Platform.h"

// Narrow strings of the ANSI code page, trimmed, in database row order.
extern CStringArray g_keywords;

// g_keywords compiled for scanning; rebuilt whenever the list is filled, before
// any filter reads it.
extern CKeywordMatcher g_keywordMatcher;
void RebuildKeywordMatcher();
