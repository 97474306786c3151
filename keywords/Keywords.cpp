#include "Keywords.h"

CStringArray g_keywords;
