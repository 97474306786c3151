#include "MdbRecordset.h"

#include <string>

#include "ComErrorInfo.h"
#include "MdbConnection.h"

namespace {

std::string WideToUtf8(const OLECHAR* text, UINT length) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(bytes > 0 ? static_cast<size_t>(bytes) : 0, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], bytes, nullptr, nullptr);
  return out;
}

const char kClosed[] = "the recordset is closed";

// Every failure says why, or clears what an earlier one left: a caller
// reads the thread's error information after any failed call.
HRESULT Fail(HRESULT hr, const std::string& why = std::string()) { return ReportComError(hr, IID_Recordset15, why); }

}  // namespace

HRESULT CMdbRecordset::raw_Open(VARIANT source, VARIANT activeConnection, LONG /*cursorType*/,
                                LONG /*lockType*/, LONG /*options*/) {
  if (m_bOpen) return Fail(kAdoObjectOpen, "the recordset is open already");
  if (source.vt != VT_BSTR || source.bstrVal == nullptr) return Fail(kAdoInvalidArgument, "no statement");
  if (activeConnection.vt != VT_DISPATCH || activeConnection.pdispVal == nullptr) {
    return Fail(kAdoInvalidArgument, "no active connection");
  }
  CMdbConnection* connection = nullptr;
  if (FAILED(activeConnection.pdispVal->QueryInterface(IID_CMdbConnection, reinterpret_cast<void**>(&connection)))) {
    return Fail(kAdoInvalidArgument, "the active connection is not one of this backend");
  }
  // Released before the copy of the path can throw.
  std::string path;
  try {
    if (connection->IsOpen()) path = connection->Path();
  } catch (...) {
    connection->Release();
    throw;
  }
  connection->Release();
  if (path.empty()) return Fail(kAdoObjectClosed, "its connection is closed");

  std::string why;
  HRESULT hr = RunMdbQuery(path, WideToUtf8(source.bstrVal, SysStringLen(source.bstrVal)), m_result, why);
  if (FAILED(hr)) return Fail(hr, why);
  m_row = 0;
  m_bOpen = true;
  return S_OK;
}

HRESULT CMdbRecordset::raw_Close() {
  if (!m_bOpen) return Fail(kAdoObjectClosed, kClosed);
  m_bOpen = false;
  m_result.Clear();
  m_row = 0;
  return S_OK;
}

HRESULT CMdbRecordset::get_State(LONG* state) {
  if (state == nullptr) return Fail(E_POINTER);
  *state = m_bOpen ? adStateOpen : adStateClosed;
  return S_OK;
}

HRESULT CMdbRecordset::get_EditMode(LONG* mode) {
  if (mode == nullptr) return Fail(E_POINTER);
  if (!m_bOpen) return Fail(kAdoObjectClosed, kClosed);
  *mode = adEditNone;  // nothing here ever starts an edit
  return S_OK;
}

HRESULT CMdbRecordset::raw_CancelUpdate() { return m_bOpen ? S_OK : Fail(kAdoObjectClosed, kClosed); }

HRESULT CMdbRecordset::get_EOF(VARIANT_BOOL* atEnd) {
  if (atEnd == nullptr) return Fail(E_POINTER);
  if (!m_bOpen) return Fail(kAdoObjectClosed, kClosed);
  *atEnd = m_row >= m_result.RowCount() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CMdbRecordset::raw_MoveNext() {
  if (!m_bOpen) return Fail(kAdoObjectClosed, kClosed);
  if (m_row >= m_result.RowCount()) return Fail(kAdoNoCurrentRecord, "there is no current row");
  ++m_row;
  return S_OK;
}

HRESULT CMdbRecordset::get_Collect(VARIANT index, VARIANT* value) {
  if (value == nullptr) return Fail(E_POINTER);
  if (!m_bOpen) return Fail(kAdoObjectClosed, kClosed);
  if (m_row >= m_result.RowCount()) return Fail(kAdoNoCurrentRecord, "there is no current row");
  size_t column = m_result.ColumnCount();
  if (index.vt == VT_BSTR && index.bstrVal != nullptr) {
    column = m_result.FindColumn(index.bstrVal, SysStringLen(index.bstrVal));
  } else if (index.vt == VT_I4 && index.lVal >= 0) {
    column = static_cast<size_t>(index.lVal);
  }
  if (column >= m_result.ColumnCount()) return Fail(kAdoItemNotFound, "the statement gave no such column");
  const HRESULT hr = m_result.CellValue(m_row, column, value);
  return SUCCEEDED(hr) ? hr : Fail(hr, "out of memory");
}
