/*
 * Opens, closes and queries one ADO connection and turns _com_error into a return value of 0. The
 * constructor starts COM before it creates the object, and the destructor undoes this in reverse.
 * OpenAccess builds a Jet connection string and passes it to Open, which keeps it in m_strConnect
 * for later reopening.
 */
#include "AdoConnection.h"

#include "Bstr.h"

CAdoConnection::CAdoConnection() {
  HRESULT hr = CoInitialize(nullptr);
  // S_FALSE means COM was already initialised on this thread; it still counts and needs its own
  // CoUninitialize.
  m_bComInitialized = hr == S_OK || hr == S_FALSE;
  m_pConnection.CreateInstance("ADODB.Connection", nullptr, CLSCTX_ALL);
}

CAdoConnection::~CAdoConnection() {
  if (m_pConnection) {
    if (IsOpen()) Close();
    // Released by hand, because the member's own destructor would run after CoUninitialize.
    m_pConnection.Release();
  }
  if (m_bComInitialized) CoUninitialize();
}

BOOL CAdoConnection::Open(const char* connectString, LONG options) {
  if (connectString != nullptr && connectString[0] != '\0') m_strConnect = connectString;
  if (m_strConnect.IsEmpty()) return 0;
  try {
    if (IsOpen()) Close();
    CBstr text = CBstr::FromAnsi(m_strConnect);
    CBstr user = CBstr::FromAnsi("");
    CBstr password = CBstr::FromAnsi("");
    HRESULT hr = m_pConnection->Open(text.Get(), user.Get(), password.Get(), options);
    return hr == S_OK ? 1 : 0;
  } catch (const _com_error&) {
    return 0;
  } catch (...) {
    return 0;
  }
}

CString ConnectionStringValue(const CString& value) {
  const char* text = value.GetString();
  const size_t length = static_cast<size_t>(value.GetLength());
  auto space = [](char c) { return c == ' ' || c == '\t'; };
  bool quote = length > 0 && (space(text[0]) || space(text[length - 1]));
  for (size_t i = 0; i < length && !quote; ++i) quote = text[i] == ';' || text[i] == '"' || text[i] == '\'';
  if (!quote) return value;
  CString quoted = "\"";
  for (size_t i = 0; i < length; ++i) {
    // The value a"b;c comes out as "a""b;c".
    if (text[i] == '"') quoted += '"';
    quoted += text[i];
  }
  quoted += '"';
  return quoted;
}

BOOL CAdoConnection::OpenAccess(const CString& path, const CString& password, LONG options) {
  CString connect = "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=";
  connect += ConnectionStringValue(path);
  if (!password.IsEmpty()) {
    connect += ";";
    connect += "Jet OLEDB:Database Password=";
    connect += ConnectionStringValue(password);
    connect += ";";
  }
  return Open(connect, options);
}

void CAdoConnection::Close() {
  if (!m_pConnection) return;
  try {
    if (IsOpen()) m_pConnection->Close();
  } catch (const _com_error&) {
  }
}

BOOL CAdoConnection::IsOpen() {
  if (!m_pConnection) return 0;
  try {
    // Masked, since an open connection can have other state bits set as well.
    return (m_pConnection->GetState() & adStateOpen) != 0 ? 1 : 0;
  } catch (const _com_error&) {
    return 0;
  }
}
