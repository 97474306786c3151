// ADODB.Recordset of the native build: a static cursor over the rows that one
// statement gave, read whole when it opens. A statement that cannot run
// leaves its cause as COM error information, as ADO does.
#pragma once

#include "Ado.h"
#include "ErrorInfoObject.h"
#include "MdbQuery.h"

class CMdbRecordset : public TErrorInfoObject<_Recordset, &IID__Recordset, &IID_Recordset15> {
 public:
  HRESULT STDMETHODCALLTYPE get_EOF(VARIANT_BOOL* atEnd) override;
  HRESULT STDMETHODCALLTYPE raw_CancelUpdate() override;
  HRESULT STDMETHODCALLTYPE raw_Close() override;
  HRESULT STDMETHODCALLTYPE raw_MoveNext() override;
  HRESULT STDMETHODCALLTYPE raw_Open(VARIANT source, VARIANT activeConnection, LONG cursorType, LONG lockType,
                                     LONG options) override;
  HRESULT STDMETHODCALLTYPE get_EditMode(LONG* mode) override;
  HRESULT STDMETHODCALLTYPE get_State(LONG* state) override;
  HRESULT STDMETHODCALLTYPE get_Collect(VARIANT index, VARIANT* value) override;

 private:
  bool m_bOpen = false;
  CMdbRows m_result;
  size_t m_row = 0;
};
