// The process-wide keyword list: filled once, then only read by every filter.
#pragma once

#include "Platform.h"

// Narrow strings of the ANSI code page, trimmed, in database row order.
extern CStringArray g_keywords;
