/*
 * Turns a database path into a list of trimmed keywords, or into a failure with its cause. The
 * path is converted to the ANSI code page, the connection opened, the query run and the rows
 * walked once; the first of these steps before the walk to fail ends the load through Failed. All
 * working objects are local to the call.
 */
#include "KeywordLoad.h"

#include <utility>

#include "AdoConnection.h"
#include "AdoRecordset.h"
#include "KeywordTable.h"

// "Veskar提醒您", "关键字数据库无法连接！" and "关键字数据库不正确！" in code page 936.
const char kKeywordWarningCaption[] = "Veskar\xCC\xE1\xD0\xD1\xC4\xFA";

namespace {

const char kCannotConnect[] = "\xB9\xD8\xBC\xFC\xD7\xD6\xCA\xFD\xBE\xDD\xBF\xE2\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xA3\xA1";
const char kNotCorrect[] = "\xB9\xD8\xBC\xFC\xD7\xD6\xCA\xFD\xBE\xDD\xBF\xE2\xB2\xBB\xD5\xFD\xC8\xB7\xA3\xA1";

SKeywordLoad Failed(EKeywordLoadFailure failure, const std::string& cause) {
  SKeywordLoad load;
  load.failure = failure;
  load.cause = cause.empty() ? "the database layer gave no reason" : cause;
  return load;
}

}  // namespace

SKeywordLoad LoadKeywordList(const std::string& path) {
  std::string ansi;
  if (!Utf8ToAnsi(path, ansi)) return Failed(EKeywordLoadFailure::kCannotConnect, "its name is not valid UTF-8");
  CAdoConnection connection;
  if (!connection.OpenAccess(CString(ansi.data(), ansi.size()), CString(""), adConnectUnspecified)) {
    return Failed(EKeywordLoadFailure::kCannotConnect, connection.LastError());
  }
  // Declared after the connection it borrows, so every return destroys it first.
  CAdoRecordset recordset;
  recordset.SetAdoConnection(&connection);
  if (!recordset.Open(KeywordQuery().c_str(), adCmdText, adOpenStatic, adLockOptimistic)) {
    return Failed(EKeywordLoadFailure::kCannotQuery, recordset.LastError());
  }
  SKeywordLoad load;
  // One working string serves every row.
  CString keyword;
  while (!recordset.IsEOF()) {
    // A row that cannot be read adds nothing.
    if (recordset.GetFieldValue(kKeywordColumn, keyword)) AppendKeyword(load.keywords, keyword);
    // IsEOF answers 0 on an error too, so without this break a failing recordset would loop for
    // ever.
    if (!recordset.MoveNext()) break;
  }
  recordset.Close();
  connection.Close();
  return load;
}

// Trims the caller's own string. A text of three spaces is added as an empty string, so later
// keywords keep their row-order index.
void AppendKeyword(CStringArray& keywords, CString& text) {
  text.TrimLeft();
  text.TrimRight();
  keywords.Add(text);
}

// The result points to static text, which the caller must not free; kNone gives an empty string,
// not null.
const char* KeywordLoadWarning(EKeywordLoadFailure failure) {
  switch (failure) {
    case EKeywordLoadFailure::kCannotConnect:
      return kCannotConnect;
    case EKeywordLoadFailure::kCannotQuery:
      return kNotCorrect;
    case EKeywordLoadFailure::kNone:
      break;
  }
  return "";
}
