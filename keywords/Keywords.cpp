#include "Keywords.h"

CStringArray g_keywords;
CKeywordMatcher g_keywordMatcher;

void RebuildKeywordMatcher() { g_keywordMatcher.Build(g_keywords); }
