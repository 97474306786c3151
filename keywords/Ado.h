// The few ADO interfaces the keyword store calls, declared in ADO's own
// vtable order. Slots we never call are placeholders, counted so that every
// used method lands in its real slot. Each used method has a raw form (the
// slot) and a checked form that raises _com_error on a failure code, carrying
// ADO's error information for the interface that declares the method.
#pragma once

#include "Platform.h"

// ADO's object states, cursor, lock and edit values used here.
constexpr LONG adStateClosed = 0;
constexpr LONG adStateOpen = 1;
constexpr LONG adStateConnecting = 2;
constexpr LONG adStateExecuting = 4;
constexpr LONG adStateFetching = 8;
constexpr LONG adConnectUnspecified = -1;
constexpr LONG adCmdText = 1;
constexpr LONG adOpenStatic = 3;
constexpr LONG adLockOptimistic = 3;
constexpr LONG adEditNone = 0;
constexpr LONG adEditInProgress = 1;
constexpr LONG adEditAdd = 2;
constexpr LONG adEditDelete = 4;

inline const IID IID_Connection15 = {0x00001515, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
inline const IID IID__Connection = {0x00001550, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
inline const IID IID_Recordset15 = {0x0000150E, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
inline const IID IID__Recordset = {0x00001556, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

#define CORVANE_ADO_UNUSED(n) \
  virtual HRESULT STDMETHODCALLTYPE Unused##n() { return E_NOTIMPL; }

struct _Connection : IDispatch {
  // _ADO and Connection15: Properties .. Version
  CORVANE_ADO_UNUSED(8) CORVANE_ADO_UNUSED(9) CORVANE_ADO_UNUSED(10) CORVANE_ADO_UNUSED(11)
  CORVANE_ADO_UNUSED(12) CORVANE_ADO_UNUSED(13) CORVANE_ADO_UNUSED(14) CORVANE_ADO_UNUSED(15)
  virtual HRESULT STDMETHODCALLTYPE raw_Close() = 0;
  // Execute, BeginTrans, CommitTrans, RollbackTrans
  CORVANE_ADO_UNUSED(17) CORVANE_ADO_UNUSED(18) CORVANE_ADO_UNUSED(19) CORVANE_ADO_UNUSED(20)
  virtual HRESULT STDMETHODCALLTYPE raw_Open(BSTR connectionString, BSTR userId, BSTR password,
                                             LONG options) = 0;
  // Errors .. Provider
  CORVANE_ADO_UNUSED(22) CORVANE_ADO_UNUSED(23) CORVANE_ADO_UNUSED(24) CORVANE_ADO_UNUSED(25)
  CORVANE_ADO_UNUSED(26) CORVANE_ADO_UNUSED(27) CORVANE_ADO_UNUSED(28) CORVANE_ADO_UNUSED(29)
  CORVANE_ADO_UNUSED(30) CORVANE_ADO_UNUSED(31) CORVANE_ADO_UNUSED(32) CORVANE_ADO_UNUSED(33)
  CORVANE_ADO_UNUSED(34)
  virtual HRESULT STDMETHODCALLTYPE get_State(LONG* state) = 0;

  HRESULT Close() { return Check(raw_Close()); }
  HRESULT Open(BSTR connectionString, BSTR userId, BSTR password, LONG options) {
    return Check(raw_Open(connectionString, userId, password, options));
  }
  LONG GetState() {
    LONG state = 0;
    Check(get_State(&state));
    return state;
  }

 protected:
  ~_Connection() = default;

 private:
  HRESULT Check(HRESULT hr) {
    if (FAILED(hr)) _com_issue_errorex(hr, this, IID_Connection15);
    return hr;
  }
};

struct _Recordset : IDispatch {
  // Properties .. CursorType
  CORVANE_ADO_UNUSED(8) CORVANE_ADO_UNUSED(9) CORVANE_ADO_UNUSED(10) CORVANE_ADO_UNUSED(11)
  CORVANE_ADO_UNUSED(12) CORVANE_ADO_UNUSED(13) CORVANE_ADO_UNUSED(14) CORVANE_ADO_UNUSED(15)
  CORVANE_ADO_UNUSED(16) CORVANE_ADO_UNUSED(17) CORVANE_ADO_UNUSED(18) CORVANE_ADO_UNUSED(19)
  CORVANE_ADO_UNUSED(20)
  virtual HRESULT STDMETHODCALLTYPE get_EOF(VARIANT_BOOL* atEnd) = 0;
  // Fields .. AddNew
  CORVANE_ADO_UNUSED(22) CORVANE_ADO_UNUSED(23) CORVANE_ADO_UNUSED(24) CORVANE_ADO_UNUSED(25)
  CORVANE_ADO_UNUSED(26) CORVANE_ADO_UNUSED(27) CORVANE_ADO_UNUSED(28) CORVANE_ADO_UNUSED(29)
  CORVANE_ADO_UNUSED(30) CORVANE_ADO_UNUSED(31)
  virtual HRESULT STDMETHODCALLTYPE raw_CancelUpdate() = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_Close() = 0;
  // Delete, GetRows, Move
  CORVANE_ADO_UNUSED(34) CORVANE_ADO_UNUSED(35) CORVANE_ADO_UNUSED(36)
  virtual HRESULT STDMETHODCALLTYPE raw_MoveNext() = 0;
  // MovePrevious, MoveFirst, MoveLast
  CORVANE_ADO_UNUSED(38) CORVANE_ADO_UNUSED(39) CORVANE_ADO_UNUSED(40)
  virtual HRESULT STDMETHODCALLTYPE raw_Open(VARIANT source, VARIANT activeConnection,
                                             LONG cursorType, LONG lockType, LONG options) = 0;
  // Requery .. AbsolutePage
  CORVANE_ADO_UNUSED(42) CORVANE_ADO_UNUSED(43) CORVANE_ADO_UNUSED(44) CORVANE_ADO_UNUSED(45)
  CORVANE_ADO_UNUSED(46)
  virtual HRESULT STDMETHODCALLTYPE get_EditMode(LONG* mode) = 0;
  // Filter .. Status
  CORVANE_ADO_UNUSED(48) CORVANE_ADO_UNUSED(49) CORVANE_ADO_UNUSED(50) CORVANE_ADO_UNUSED(51)
  CORVANE_ADO_UNUSED(52) CORVANE_ADO_UNUSED(53) CORVANE_ADO_UNUSED(54) CORVANE_ADO_UNUSED(55)
  virtual HRESULT STDMETHODCALLTYPE get_State(LONG* state) = 0;
  // _xClone .. Supports
  CORVANE_ADO_UNUSED(57) CORVANE_ADO_UNUSED(58) CORVANE_ADO_UNUSED(59) CORVANE_ADO_UNUSED(60)
  CORVANE_ADO_UNUSED(61) CORVANE_ADO_UNUSED(62) CORVANE_ADO_UNUSED(63)
  virtual HRESULT STDMETHODCALLTYPE get_Collect(VARIANT index, VARIANT* value) = 0;

  VARIANT_BOOL GetEOF() {
    VARIANT_BOOL atEnd = VARIANT_FALSE;
    Check(get_EOF(&atEnd));
    return atEnd;
  }
  HRESULT CancelUpdate() { return Check(raw_CancelUpdate()); }
  HRESULT Close() { return Check(raw_Close()); }
  HRESULT MoveNext() { return Check(raw_MoveNext()); }
  HRESULT Open(const VARIANT& source, const VARIANT& activeConnection, LONG cursorType, LONG lockType,
               LONG options) {
    return Check(raw_Open(source, activeConnection, cursorType, lockType, options));
  }
  LONG GetEditMode() {
    LONG mode = adEditNone;
    Check(get_EditMode(&mode));
    return mode;
  }
  LONG GetState() {
    LONG state = 0;
    Check(get_State(&state));
    return state;
  }
  // The caller owns the value and clears it.
  VARIANT GetCollect(const VARIANT& index) {
    VARIANT value;
    VariantInit(&value);
    Check(get_Collect(index, &value));
    return value;
  }

 protected:
  ~_Recordset() = default;

 private:
  HRESULT Check(HRESULT hr) {
    if (FAILED(hr)) _com_issue_errorex(hr, this, IID_Recordset15);
    return hr;
  }
};

#undef CORVANE_ADO_UNUSED

_COM_SMARTPTR_TYPEDEF(_Connection, IID__Connection);
_COM_SMARTPTR_TYPEDEF(_Recordset, IID__Recordset);
