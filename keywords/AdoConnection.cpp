/*
 * Wraps an ADO connection object, from starting COM on the thread to closing and releasing it.
 * Failures come back as return values, with their text kept in m_strLastError, and the constructor
 * stores its result for later instead of reporting it. OpenAccess only composes a Jet connection
 * string and hands it to Open, which remembers the last string it was given.
 */
#include "AdoConnection.h"

#include <cstdio>
#include <new>

#include "Bstr.h"
#include "ComErrorInfo.h"

CAdoConnection::CAdoConnection() {
  HRESULT hr = CoInitialize(nullptr);
  // S_FALSE means COM was already started on this thread, but that call must be balanced by
  // CoUninitialize too. After any other failure it must not be.
  m_bComInitialized = hr == S_OK || hr == S_FALSE;
  m_hrCreated = m_pConnection.CreateInstance("ADODB.Connection", nullptr, CLSCTX_ALL);
}

CAdoConnection::~CAdoConnection() {
  if (m_pConnection) {
    if (IsOpen()) Close();
    // Released by hand, because the member's own destructor would run only after CoUninitialize
    // below.
    m_pConnection.Release();
  }
  if (m_bComInitialized) CoUninitialize();
}

BOOL CAdoConnection::Open(const char* connectString, LONG options) {
  // A null or empty argument reuses the string of the previous call, even if that attempt failed.
  if (connectString != nullptr && connectString[0] != '\0') m_strConnect = connectString;
  if (m_strConnect.IsEmpty()) {
    KeepError("no connection string");
    return 0;
  }
  try {
    // An open connection is closed first, so a failed reopening does not bring the old one back.
    if (IsOpen()) Close();
    CBstr text = CBstr::FromAnsi(m_strConnect);
    CBstr user = CBstr::FromAnsi("");
    CBstr password = CBstr::FromAnsi("");
    HRESULT hr = m_pConnection->Open(text.Get(), user.Get(), password.Get(), options);
    // Only S_OK counts as open. Any other code that was not thrown is reported in hexadecimal.
    if (hr == S_OK) return 1;
    char answer[64];
    std::snprintf(answer, sizeof answer, "the connection did not open: ADO answered 0x%08X", static_cast<unsigned>(hr));
    KeepError(answer);
    return 0;
  } catch (const _com_error& error) {
    KeepError(error);
    return 0;
  } catch (const std::bad_alloc&) {
    KeepError("out of memory");
    return 0;
  } catch (...) {
    KeepError("an unexpected failure");
    return 0;
  }
}

CString ConnectionStringValue(const CString& value) {
  const char* text = value.GetString();
  const size_t length = static_cast<size_t>(value.GetLength());
  auto space = [](char c) { return c == ' ' || c == '\t'; };
  // Blanks at either end need quotes, as do semicolons and quote marks anywhere. Other values pass
  // unchanged.
  bool quote = length > 0 && (space(text[0]) || space(text[length - 1]));
  for (size_t i = 0; i < length && !quote; ++i) quote = text[i] == ';' || text[i] == '"' || text[i] == '\'';
  if (!quote) return value;
  CString quoted = "\"";
  for (size_t i = 0; i < length; ++i) {
    // A double quote inside is doubled: a;b"c becomes "a;b""c".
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
  } catch (const _com_error& error) {
    KeepError(error);
  }
}

BOOL CAdoConnection::IsOpen() {
  if (!m_pConnection) return 0;
  try {
    // The state is a set of flags, so the open bit is tested rather than the whole value compared.
    return (m_pConnection->GetState() & adStateOpen) != 0 ? 1 : 0;
  } catch (const _com_error& error) {
    KeepError(error);
    return 0;
  }
}

void CAdoConnection::KeepError(const std::string& text) noexcept {
  try {
    m_strLastError = text;
  } catch (...) {
    // Storing the text can itself run out of memory. Clearing leaves no message rather than one
    // from an earlier failure.
    m_strLastError.clear();
  }
}

void CAdoConnection::KeepError(const _com_error& error) noexcept {
  try {
    // Without the object every call fails for want of it: its creation says why.
    m_strLastError = m_pConnection ? ComErrorText(error)
                                   : "ADODB.Connection cannot be created: " + ComErrorText(_com_error(m_hrCreated));
  } catch (...) {
    m_strLastError.clear();
  }
}
