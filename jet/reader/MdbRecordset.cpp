#include "MdbRecordset.h"

#include <cstring>

#include "CodePage.h"
#include "MdbConnection.h"

namespace {

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string WideToUtf8(const OLECHAR* text, UINT length) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(bytes > 0 ? static_cast<size_t>(bytes) : 0, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], bytes, nullptr, nullptr);
  return out;
}

HRESULT ToVariant(const MdbCell& cell, VARIANT* out) {
  VariantInit(out);
  switch (cell.vt) {
    case VT_BOOL: out->boolVal = cell.integer != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_UI1: out->bVal = static_cast<BYTE>(cell.integer); break;
    case VT_I2: out->iVal = static_cast<SHORT>(cell.integer); break;
    case VT_I4: out->lVal = static_cast<LONG>(cell.integer); break;
    case VT_CY: out->cyVal.int64 = cell.integer; break;
    case VT_R4: out->fltVal = static_cast<FLOAT>(cell.real); break;
    case VT_R8: out->dblVal = cell.real; break;
    case VT_DATE: out->date = cell.real; break;
    case VT_BSTR:
      out->bstrVal = SysAllocStringLen(cell.text.data(), static_cast<UINT>(cell.text.size()));
      if (out->bstrVal == nullptr) return E_OUTOFMEMORY;
      break;
    case VT_ARRAY | VT_UI1: {
      SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(cell.bytes.size()));
      if (array == nullptr) return E_OUTOFMEMORY;
      if (!cell.bytes.empty()) std::memcpy(array->pvData, cell.bytes.data(), cell.bytes.size());
      out->parray = array;
      break;
    }
    case VT_DECIMAL: {
      out->decVal = cell.decimal;  // overlays the tag, which is set below
      break;
    }
    default: break;
  }
  out->vt = cell.vt;
  return S_OK;
}

}  // namespace

HRESULT CMdbRecordset::raw_Open(VARIANT source, VARIANT activeConnection, LONG /*cursorType*/,
                                LONG /*lockType*/, LONG /*options*/) {
  if (m_bOpen) return kAdoObjectOpen;
  if (source.vt != VT_BSTR || source.bstrVal == nullptr) return kAdoInvalidArgument;
  if (activeConnection.vt != VT_DISPATCH || activeConnection.pdispVal == nullptr) return kAdoInvalidArgument;
  CMdbConnection* connection = nullptr;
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
  if (path.empty()) return kAdoObjectClosed;

  MdbResult result;
  HRESULT hr = RunMdbQuery(path, WideToUtf8(source.bstrVal, SysStringLen(source.bstrVal)), result);
  if (FAILED(hr)) return hr;
  m_result = std::move(result);
  m_row = 0;
  m_bOpen = true;
  return S_OK;
}

HRESULT CMdbRecordset::raw_Close() {
  if (!m_bOpen) return kAdoObjectClosed;
  m_bOpen = false;
  m_result = MdbResult();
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
  *atEnd = m_row >= m_result.rows.size() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CMdbRecordset::raw_MoveNext() {
  if (!m_bOpen) return kAdoObjectClosed;
  if (m_row >= m_result.rows.size()) return kAdoNoCurrentRecord;
  ++m_row;
  return S_OK;
}

HRESULT CMdbRecordset::get_Collect(VARIANT index, VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  if (!m_bOpen) return kAdoObjectClosed;
  if (m_row >= m_result.rows.size()) return kAdoNoCurrentRecord;
  size_t column = m_result.columns.size();
  if (index.vt == VT_BSTR && index.bstrVal != nullptr) {
    std::string name = WideToUtf8(index.bstrVal, SysStringLen(index.bstrVal));
    for (size_t i = 0; i < m_result.columns.size(); ++i) {
      if (SameName(m_result.columns[i], name)) {
        column = i;
        break;
      }
    }
  } else if (index.vt == VT_I4 && index.lVal >= 0) {
    column = static_cast<size_t>(index.lVal);
  }
  if (column >= m_result.columns.size()) return kAdoItemNotFound;
  return ToVariant(m_result.rows[m_row][column], value);
}
