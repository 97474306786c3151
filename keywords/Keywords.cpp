#include "Keywords.h"

#include <cstdlib>
#include <new>
#include <string>

#include "AdoConnection.h"
#include "AdoRecordset.h"
#include "MessageBoxHook.h"

CStringArray g_keywords;
CKeywordMatcher g_keywordMatcher;
std::atomic<bool> g_keywordsLoaded{false};
std::recursive_mutex g_keywordsLoadLock;

namespace {

const char kStatement[] = "Select [KeyWord] From KeyWords";
const char kField[] = "KeyWord";

// "Veskar提醒您", "关键字数据库无法连接！" and "关键字数据库不正确！" in code page 936.
const char kWarningCaption[] = "Veskar\xCC\xE1\xD0\xD1\xC4\xFA";
const char kCannotConnect[] = "\xB9\xD8\xBC\xFC\xD7\xD6\xCA\xFD\xBE\xDD\xBF\xE2\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xA3\xA1";
const char kNotCorrect[] = "\xB9\xD8\xBC\xFC\xD7\xD6\xCA\xFD\xBE\xDD\xBF\xE2\xB2\xBB\xD5\xFD\xC8\xB7\xA3\xA1";

void Warn(const char* text) { g_pfnMessageBox(nullptr, text, kWarningCaption, MB_OK | MB_ICONWARNING); }

}  // namespace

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
  CAdoConnection connection;
  if (!connection.OpenAccess(KeywordDatabasePath(), CString(""), adConnectUnspecified)) {
    Warn(kCannotConnect);
    return;
  }
  {
    CAdoRecordset recordset;
    recordset.SetAdoConnection(&connection);
    if (!recordset.Open(kStatement, adCmdText, adOpenStatic, adLockOptimistic)) {
      Warn(kNotCorrect);
      return;
    }
    // Read aside: running out of memory part way must not leave half a list.
    CStringArray keywords;
    CString keyword;
    while (!recordset.IsEOF()) {
      if (recordset.GetFieldValue(kField, keyword)) {
        keyword.TrimLeft();
        keyword.TrimRight();
        keywords.Add(keyword);
      }
      if (!recordset.MoveNext()) break;
    }
    recordset.Close();
    connection.Close();
    g_keywords = std::move(keywords);
  }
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
