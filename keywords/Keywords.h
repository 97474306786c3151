// The COM filter's keyword list: one for the process, loaded once through the
// keyword loader (KeywordLoad.h), then only read by every filter. A load that
// fails is the user's to know of: a message box says so.
#pragma once

#include <atomic>
#include <mutex>

#include "KeywordMatcher.h"
#include "Platform.h"

// Narrow strings of the ANSI code page, trimmed, in database row order.
extern CStringArray g_keywords;
// g_keywords compiled for scanning; rebuilt whenever the list is filled, before
// any filter reads it.
extern CKeywordMatcher g_keywordMatcher;
void RebuildKeywordMatcher();
// Set (release) once a load has returned, whatever its outcome; read (acquire)
// without the lock, after which g_keywords is complete and never changes.
extern std::atomic<bool> g_keywordsLoaded;
// Held around the test of the mark, the load and the setting of the mark.
// Re-entrant: a warning's message loop may run a nested Start on this thread.
extern std::recursive_mutex g_keywordsLoadLock;

// Natively, where the store looks when CORVANE_KEYWORDS_DB is not set.
constexpr char kNativeKeywordDatabasePath[] = "/etc/corvane/KeyWordsData.mdb";

// Where the filter's keyword database is: natively $CORVANE_KEYWORDS_DB when
// set, else /etc/corvane/KeyWordsData.mdb; on Windows the fixed installation
// path. The one place that variable is read.
CString KeywordDatabasePath();

// Loads the list from KeywordDatabasePath() into g_keywords. A database that
// cannot be opened or queried is reported in a message box and leaves the
// list as it was. Out of memory either warns the same way or lets
// std::bad_alloc out, the list again as it was.
void LoadKeywords();

// The first step of every Start: loads the list on the first call of the
// module's lifetime, and never again once a load has returned. Out of memory
// during the load gives E_OUTOFMEMORY and leaves the list unloaded, so the
// next call tries again.
HRESULT EnsureKeywordsLoaded();

// Puts keywords in force as the process's list in place of the once-only
// load, which then never runs: for a host that loaded the list itself and
// has told its user of a failure before any filter starts. S_OK; S_FALSE,
// with nothing changed, when a list is in force already; E_OUTOFMEMORY with
// no list in force.
HRESULT UseKeywordList(const CStringArray& keywords);
