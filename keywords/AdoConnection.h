// One ADO connection object, opened on a connection string or an Access file.
// Failures of the database layer come back as 0, never as exceptions; the
// wrapper keeps the cause of the last one in words.
#pragma once

#include <string>

#include "Ado.h"
#include "Platform.h"

// value as a connection string holds it: as it is, or, when it holds ';' or a
// quote or starts or ends with white space, in double quotes with each double
// quote inside doubled, so that no value can end early or add a keyword.
CString ConnectionStringValue(const CString& value);

class CAdoConnection {
 public:
  // Initialises COM for the thread, then creates the connection object.
  CAdoConnection();
  virtual ~CAdoConnection();

  CAdoConnection(const CAdoConnection&) = delete;
  CAdoConnection& operator=(const CAdoConnection&) = delete;

  // An empty string reopens the one given last. 1 only for ADO's S_OK.
  BOOL Open(const char* connectString, LONG options);
  BOOL OpenAccess(const CString& path, const CString& password, LONG options);
  void Close();
  BOOL IsOpen();

  // Why the last call that failed did (UTF-8): what the database layer said,
  // else its code in words. Empty until one fails.
  const std::string& LastError() const { return m_strLastError; }

  CString m_strConnect;
  _ConnectionPtr m_pConnection;

 private:
  void KeepError(const std::string& text) noexcept;
  void KeepError(const _com_error& error) noexcept;

  // COM's rule: only a successful initialise is given back.
  bool m_bComInitialized = false;
  HRESULT m_hrCreated = S_OK;  // how the creation of the connection object ended
  std::string m_strLastError;
};
