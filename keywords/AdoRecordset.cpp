/*
 * Runs one statement through ADO and hands back fields of the current row as text. A caller sets
 * the connection, calls Open, repeats IsEOF, GetFieldValue and MoveNext to the end, then calls
 * Close. Errors that ADO raises in these calls are caught where they occur, put into words by
 * KeepError and turned into a plain return value. Reopening closes first, and closing cancels a
 * pending edit first.
 */
#include "AdoRecordset.h"

#include <cstring>

#include "Bstr.h"
#include "ComErrorInfo.h"
#include "MessageBoxHook.h"
#include "Variant.h"
#include "VariantToText.h"

namespace {

// "数据库可能已经断开,\r\n请重新连接、然后重试." and "提示" in code page 936.
const char kDisconnectedText[] =
    "\xCA\xFD\xBE\xDD\xBF\xE2\xBF\xC9\xC4\xDC\xD2\xD1\xBE\xAD\xB6\xCF\xBF\xAA,\r\n"
    "\xC7\xEB\xD6\xD8\xD0\xC2\xC1\xAC\xBD\xD3\xA1\xA2\xC8\xBB\xBA\xF3\xD6\xD8\xCA\xD4.";
const char kDisconnectedCaption[] = "\xCC\xE1\xCA\xBE";

}  // namespace

// CreateInstance returns its failure instead of raising it; the code waits here until Open can
// report it.
CAdoRecordset::CAdoRecordset() { m_hrCreated = m_pRecordset.CreateInstance("ADODB.Recordset", nullptr, CLSCTX_ALL); }

CAdoRecordset::~CAdoRecordset() {
  if (m_pRecordset) {
    Close();
    try {
      m_pRecordset.Release();
    } catch (const _com_error&) {
    }
  }
}

void CAdoRecordset::SetAdoConnection(CAdoConnection* pConnection) { m_pAdoConnection = pConnection; }

BOOL CAdoRecordset::HasRecordset() { return m_pRecordset ? 1 : 0; }

BOOL CAdoRecordset::Open(const char* sql, LONG options, LONG cursorType, LONG lockType) {
  if (sql != nullptr && sql[0] != '\0') m_strSQL = sql;
  if (m_pAdoConnection == nullptr || !m_pAdoConnection->m_pConnection || !m_pRecordset ||
      m_strSQL.IsEmpty()) {
    if (!m_pRecordset) {
      KeepError("ADODB.Recordset cannot be created: " + ComErrorText(_com_error(m_hrCreated)));
    } else {
      KeepError(m_pAdoConnection == nullptr || !m_pAdoConnection->m_pConnection ? "no connection to run it on"
                                                                                : "no statement");
    }
    return 0;
  }
  try {
    // ADO refuses to open a recordset that is already open.
    if (HasRecordset()) Close();
    CVariant connection;
    CVariant source;
    _Connection* active = m_pAdoConnection->m_pConnection.GetInterfacePtr();
    // Clearing a VT_DISPATCH variant releases its pointer, so it needs a reference of its own
    // beside m_pConnection's.
    active->AddRef();
    connection.Get().vt = VT_DISPATCH;
    connection.Get().pdispVal = active;
    // The tag follows the string: if the conversion throws, source is not yet marked as holding
    // one.
    source.Get().bstrVal = CBstr::FromAnsi(m_strSQL).Detach();
    source.Get().vt = VT_BSTR;
    HRESULT hr = m_pRecordset->Open(source.Get(), connection.Get(), cursorType, lockType, options);
    return SUCCEEDED(hr) ? 1 : 0;
  } catch (const _com_error& error) {
    KeepError(error);
    return 0;
  }
}

void CAdoRecordset::Close() {
  if (!m_pRecordset) return;
  try {
    // Closing a closed recordset is an error in ADO; this test lets the destructor follow an
    // explicit Close.
    if (m_pRecordset->GetState() == adStateClosed) return;
    if (GetEditMode() != adEditNone) CancelUpdate();
    m_pRecordset->Close();
  } catch (const _com_error& error) {
    KeepError(error);
  }
}

LONG CAdoRecordset::GetEditMode() {
  if (!m_pRecordset) return adEditNone;
  try {
    return m_pRecordset->GetEditMode();
  } catch (const _com_error& error) {
    KeepError(error);
    // A failed read counts as no edit, so Close skips the cancel and still tries to close.
    return adEditNone;
  }
}

BOOL CAdoRecordset::CancelUpdate() {
  if (!m_pRecordset) return 0;
  if (GetEditMode() == adEditNone) return 1;
  try {
    return m_pRecordset->CancelUpdate() == S_OK ? 1 : 0;
  } catch (const _com_error& error) {
    KeepError(error);
    return 0;
  }
}

BOOL CAdoRecordset::IsEOF() {
  if (!m_pRecordset) return 0;
  try {
    // VARIANT_TRUE is -1, so the end gives -1, not 1: test against zero. A failure gives 0, as a
    // row does, so a loop must also stop when MoveNext fails.
    return static_cast<BOOL>(m_pRecordset->GetEOF());
  } catch (const _com_error& error) {
    KeepError(error);
    return 0;
  }
}

BOOL CAdoRecordset::MoveNext() {
  if (!m_pRecordset) return 0;
  try {
    return SUCCEEDED(m_pRecordset->MoveNext()) ? 1 : 0;
  } catch (const _com_error& error) {
    KeepError(error);
    return 0;
  }
}

BOOL CAdoRecordset::GetFieldValue(const char* fieldName, CString& value) {
  if (!HasRecordset()) {
    g_pfnMessageBox(nullptr, kDisconnectedText, kDisconnectedCaption, MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  try {
    // Past the last row there is no field to read; this 0 leaves LastError as it was.
    if (m_pRecordset->GetEOF() != 0) return 0;
    if (fieldName == nullptr) fieldName = "";
    // The name is converted only when it changes: 1000 rows read for one field convert it once.
    // The comparison is case-sensitive.
    if (m_fieldName.Get() == nullptr || std::strcmp(m_strFieldName, fieldName) != 0) {
      // Cleared first, so that a name that fails to convert is never paired
      // with the string of the one before.
      m_fieldName.Attach(nullptr);
      m_strFieldName = fieldName;
      m_fieldName = CBstr::FromAnsi(fieldName);
    }
    VARIANT index;  // borrows the string, which stays ours
    VariantInit(&index);
    index.vt = VT_BSTR;
    index.bstrVal = m_fieldName.Get();
    CVariant field;
    field.Attach(m_pRecordset->GetCollect(index));
    // VariantToText can raise too, but before the assignment, so value then keeps its old text.
    value = VariantToText(field.Get());
    return 1;
  } catch (const _com_error& error) {
    KeepError(error);
    return 0;
  }
}

// Copying the text may itself run out of memory; the cause is then emptied, so that an older one
// is not taken for this failure.
void CAdoRecordset::KeepError(const std::string& text) noexcept {
  try {
    m_strLastError = text;
  } catch (...) {
    m_strLastError.clear();
  }
}

void CAdoRecordset::KeepError(const _com_error& error) noexcept {
  try {
    m_strLastError = ComErrorText(error);
  } catch (...) {
    m_strLastError.clear();
  }
}
