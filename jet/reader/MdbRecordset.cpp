/*
 * Serves the rows of one statement through a cursor that only moves forward. raw_Open checks its
 * arguments, holds the connection just long enough to copy its path, and reads the whole answer
 * into m_result; after that, reading and moving need only m_result and m_row. m_bOpen guards the
 * rest: apart from raw_Open and get_State, the methods need an open recordset.
 */
#include "MdbRecordset.h"

#include <string>

#include "MdbConnection.h"

namespace {

std::string WideToUtf8(const OLECHAR* text, UINT length) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(bytes > 0 ? static_cast<size_t>(bytes) : 0, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], bytes, nullptr, nullptr);
  return out;
}

}  // namespace

HRESULT CMdbRecordset::raw_Open(VARIANT source, VARIANT activeConnection, LONG /*cursorType*/,
                                LONG /*lockType*/, LONG /*options*/) {
  if (m_bOpen) return kAdoObjectOpen;
  if (source.vt != VT_BSTR || source.bstrVal == nullptr) return kAdoInvalidArgument;
  if (activeConnection.vt != VT_DISPATCH || activeConnection.pdispVal == nullptr) return kAdoInvalidArgument;
  CMdbConnection* connection = nullptr;
  // Success adds a reference, which must be given back both in the catch block and on the normal
  // way out.
  if (FAILED(activeConnection.pdispVal->QueryInterface(IID_CMdbConnection, reinterpret_cast<void**>(&connection)))) {
    return kAdoInvalidArgument;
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
  // A closed connection ends here too, because its path was never copied.
  if (path.empty()) return kAdoObjectClosed;

  HRESULT hr = RunMdbQuery(path, WideToUtf8(source.bstrVal, SysStringLen(source.bstrVal)), m_result);
  // m_bOpen is still false here, so the caller may try raw_Open again.
  if (FAILED(hr)) return hr;
  m_row = 0;
  m_bOpen = true;
  return S_OK;
}

HRESULT CMdbRecordset::raw_Close() {
  if (!m_bOpen) return kAdoObjectClosed;
  m_bOpen = false;
  m_result.Clear();
  m_row = 0;
  return S_OK;
}

HRESULT CMdbRecordset::get_State(LONG* state) {
  if (state == nullptr) return E_POINTER;
  *state = m_bOpen ? adStateOpen : adStateClosed;
  return S_OK;
}

HRESULT CMdbRecordset::get_EditMode(LONG* mode) {
  if (mode == nullptr) return E_POINTER;
  if (!m_bOpen) return kAdoObjectClosed;
  *mode = adEditNone;  // nothing here ever starts an edit
  return S_OK;
}

HRESULT CMdbRecordset::raw_CancelUpdate() { return m_bOpen ? S_OK : kAdoObjectClosed; }

HRESULT CMdbRecordset::get_EOF(VARIANT_BOOL* atEnd) {
  if (atEnd == nullptr) return E_POINTER;
  if (!m_bOpen) return kAdoObjectClosed;
  *atEnd = m_row >= m_result.RowCount() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CMdbRecordset::raw_MoveNext() {
  if (!m_bOpen) return kAdoObjectClosed;
  // With three rows, three calls succeed and the third leaves m_row at 3, where get_EOF is true; a
  // fourth fails here.
  if (m_row >= m_result.RowCount()) return kAdoNoCurrentRecord;
  ++m_row;
  return S_OK;
}

HRESULT CMdbRecordset::get_Collect(VARIANT index, VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  if (!m_bOpen) return kAdoObjectClosed;
  if (m_row >= m_result.RowCount()) return kAdoNoCurrentRecord;
  // Starts at the not-found value, so an index of another type, a null name or a negative number
  // ends in kAdoItemNotFound. CellValue does no range check of its own and relies on the row and
  // column tests here.
  size_t column = m_result.ColumnCount();
  if (index.vt == VT_BSTR && index.bstrVal != nullptr) {
    column = m_result.FindColumn(index.bstrVal, SysStringLen(index.bstrVal));
  } else if (index.vt == VT_I4 && index.lVal >= 0) {
    column = static_cast<size_t>(index.lVal);
  }
  if (column >= m_result.ColumnCount()) return kAdoItemNotFound;
  return m_result.CellValue(m_row, column, value);
}
