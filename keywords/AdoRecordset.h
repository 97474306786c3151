// One ADO recordset object: runs a statement on a CAdoConnection's connection,
// walks its rows forward and reads fields as text. Failures come back as 0;
// the wrapper keeps the cause of the last one in words.
#pragma once

#include <string>

#include "Ado.h"
#include "AdoConnection.h"
#include "Bstr.h"
#include "Platform.h"

class CAdoRecordset {
 public:
  // Creates the recordset object; takes no COM initialisation of its own.
  CAdoRecordset();
  virtual ~CAdoRecordset();

  CAdoRecordset(const CAdoRecordset&) = delete;
  CAdoRecordset& operator=(const CAdoRecordset&) = delete;

  // Borrowed: the caller keeps the connection alive while this is in use.
  void SetAdoConnection(CAdoConnection* pConnection);
  // An empty statement reruns the one given last. Note the order of the values
  // differs from ADO's Open, which takes the options last.
  BOOL Open(const char* sql, LONG options, LONG cursorType, LONG lockType);
  void Close();
  BOOL HasRecordset();
  BOOL IsEOF();
  BOOL MoveNext();
  LONG GetEditMode();
  BOOL CancelUpdate();
  // value is written only on success.
  BOOL GetFieldValue(const char* fieldName, CString& value);

  // Why the last call that failed did (UTF-8): what the database layer said,
  // else its code in words. Empty until one fails.
  const std::string& LastError() const { return m_strLastError; }

  CAdoConnection* m_pAdoConnection = nullptr;
  _RecordsetPtr m_pRecordset;
  CString m_strSQL;

 private:
  void KeepError(const std::string& text) noexcept;
  void KeepError(const _com_error& error) noexcept;

  HRESULT m_hrCreated = S_OK;  // how the creation of the recordset object ended
  std::string m_strLastError;
  // The field asked for last, as the name the recordset is given: a walk
  // over every row asks for the same one each time.
  CString m_strFieldName;
  CBstr m_fieldName;
};
