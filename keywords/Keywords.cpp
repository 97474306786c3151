#include "Keywords.h"

#include <cstdlib>
#include <new>
#include <string>

#include "KeywordLoad.h"
#include "MessageBoxHook.h"

CStringArray g_keywords;
CKeywordMatcher g_keywordMatcher;
std::atomic<bool> g_keywordsLoaded{false};
std::recursive_mutex g_keywordsLoadLock;

CString KeywordDatabasePath() {
#ifdef _WIN32
  return CString("C:\\Program Files\\Corvane\\KeyWordsData.mdb");
#else
  // The environment is UTF-8; the store works in the ANSI code page, and a
  // path that code page cannot write could not be opened anyway.
  const char* path = std::getenv("CORVANE_KEYWORDS_DB");
  std::string ansi;
  if (path == nullptr || !Utf8ToAnsi(path, ansi)) ansi = path != nullptr ? path : kNativeKeywordDatabasePath;
  return CString(ansi.data(), ansi.size());
#endif
}

void LoadKeywords() {
  // The loader takes a path as programs name files, in UTF-8.
  SKeywordLoad load = LoadKeywordList(AnsiToUtf8(KeywordDatabasePath().GetString()));
  if (!load.Loaded()) {
    g_pfnMessageBox(nullptr, KeywordLoadWarning(load.failure), kKeywordWarningCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  // Read aside: running out of memory part way never leaves half a list.
  g_keywords = std::move(load.keywords);
}

void RebuildKeywordMatcher() { g_keywordMatcher.Build(g_keywords); }

HRESULT EnsureKeywordsLoaded() {
  if (g_keywordsLoaded.load(std::memory_order_acquire)) return S_OK;
  std::lock_guard<std::recursive_mutex> hold(g_keywordsLoadLock);
  if (g_keywordsLoaded.load(std::memory_order_acquire)) return S_OK;
  try {
    LoadKeywords();
    RebuildKeywordMatcher();
  } catch (const std::bad_alloc&) {
    // Out of memory is no answer about the database: the list is as it was,
    // the mark stays clear, and the next Start loads again.
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
  // Readers that see the mark use the matcher without a lock.
  g_keywordsLoaded.store(true, std::memory_order_release);
  return S_OK;
}

HRESULT UseKeywordList(const CStringArray& keywords) {
  std::lock_guard<std::recursive_mutex> hold(g_keywordsLoadLock);
  if (g_keywordsLoaded.load(std::memory_order_acquire)) return S_FALSE;
  try {
    g_keywords = keywords;
    RebuildKeywordMatcher();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  g_keywordsLoaded.store(true, std::memory_order_release);
  return S_OK;
}
