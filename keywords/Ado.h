// The few ADO interfaces the keyword store calls, declared in ADO's own
// vtable order. Slots we never call are named placeholders, so that every
// used method lands in its real slot. Each used method has a raw form (the
// slot) and a checked form that raises _com_error on a failure code, carrying
// ADO's error information for the interface that declares the method.
#pragma once

#include "Platform.h"

// ADO's object states, cursor, lock and edit values used here.
constexpr LONG adStateClosed = 0;
// These states are bits and can be set together, so a caller tests for one with &: 9 is open (1)
// and fetching (8). Closed is 0 and has no bit, so it is tested by comparing the whole value.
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

// ADO's failure codes, as a caller of real ADO meets them.
constexpr HRESULT kAdoObjectClosed = static_cast<HRESULT>(0x800A0E78U);
// The top bit marks a failure, which is what FAILED tests, and the low 16 bits are ADO's own error
// number: 0x0BCD is 3021. The literal is unsigned because it does not fit a signed 32-bit value;
// the cast gives it the type of HRESULT.
constexpr HRESULT kAdoNoCurrentRecord = static_cast<HRESULT>(0x800A0BCDU);
constexpr HRESULT kAdoItemNotFound = static_cast<HRESULT>(0x800A0CC1U);
constexpr HRESULT kAdoProviderNotFound = static_cast<HRESULT>(0x800A0E7AU);
constexpr HRESULT kAdoInvalidArgument = static_cast<HRESULT>(0x800A0BB9U);
constexpr HRESULT kAdoObjectOpen = static_cast<HRESULT>(0x800A0E79U);

// The Connection15 and Recordset15 ids go with the error lookup in Check; the _Connection and
// _Recordset ids are the ones the smart pointers below ask an object for.
inline const IID IID_Connection15 = {0x00001515, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
inline const IID IID__Connection = {0x00001550, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
inline const IID IID_Recordset15 = {0x0000150E, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
inline const IID IID__Recordset = {0x00001556, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

// A slot nothing here calls: it keeps ADO's name for its place, takes no
// arguments and is not to be called.
#define CORVANE_ADO_SLOT(name) \
  virtual HRESULT STDMETHODCALLTYPE name() { return E_NOTIMPL; }

// The order of the virtual functions is the binary contract with the COM object: one added,
// removed or moved shifts those after it onto the wrong slots. Counting from 0, IUnknown takes
// slots 0 to 2, IDispatch 3 to 6, get_Properties 7, and raw_Close lands in 15. The checked forms
// are not virtual, so they take no slot.
struct _Connection : IDispatch {
  CORVANE_ADO_SLOT(get_Properties) CORVANE_ADO_SLOT(get_ConnectionString)
  CORVANE_ADO_SLOT(put_ConnectionString) CORVANE_ADO_SLOT(get_CommandTimeout)
  CORVANE_ADO_SLOT(put_CommandTimeout) CORVANE_ADO_SLOT(get_ConnectionTimeout)
  CORVANE_ADO_SLOT(put_ConnectionTimeout) CORVANE_ADO_SLOT(get_Version)
  virtual HRESULT STDMETHODCALLTYPE raw_Close() = 0;
  CORVANE_ADO_SLOT(raw_Execute) CORVANE_ADO_SLOT(raw_BeginTrans) CORVANE_ADO_SLOT(raw_CommitTrans)
  CORVANE_ADO_SLOT(raw_RollbackTrans)
  virtual HRESULT STDMETHODCALLTYPE raw_Open(BSTR connectionString, BSTR userId, BSTR password,
                                             LONG options) = 0;
  CORVANE_ADO_SLOT(get_Errors) CORVANE_ADO_SLOT(get_DefaultDatabase)
  CORVANE_ADO_SLOT(put_DefaultDatabase) CORVANE_ADO_SLOT(get_IsolationLevel)
  CORVANE_ADO_SLOT(put_IsolationLevel) CORVANE_ADO_SLOT(get_Attributes)
  CORVANE_ADO_SLOT(put_Attributes) CORVANE_ADO_SLOT(get_CursorLocation)
  CORVANE_ADO_SLOT(put_CursorLocation) CORVANE_ADO_SLOT(get_Mode) CORVANE_ADO_SLOT(put_Mode)
  CORVANE_ADO_SLOT(get_Provider) CORVANE_ADO_SLOT(put_Provider)
  virtual HRESULT STDMETHODCALLTYPE get_State(LONG* state) = 0;

  HRESULT Close() { return Check(raw_Close()); }
  // What comes back is a success code, since Check throws on failures, but it need not be S_OK.
  HRESULT Open(BSTR connectionString, BSTR userId, BSTR password, LONG options) {
    return Check(raw_Open(connectionString, userId, password, options));
  }
  LONG GetState() {
    LONG state = 0;
    Check(get_State(&state));
    return state;
  }

 protected:
  // Lifetime goes by AddRef and Release, so delete through an interface pointer does not compile.
  // The destructor is not virtual, as a virtual one would add to the vtable.
  ~_Connection() = default;

 private:
  HRESULT Check(HRESULT hr) {
    // This throws, so statements after a Check run on success only. The interface id lets the
    // object be asked whether it offers error information for that interface.
    if (FAILED(hr)) _com_issue_errorex(hr, this, IID_Connection15);
    return hr;
  }
};

// The same slot contract as _Connection, counted the same way: get_Properties is slot 7 and
// get_EOF slot 20.
struct _Recordset : IDispatch {
  CORVANE_ADO_SLOT(get_Properties) CORVANE_ADO_SLOT(get_AbsolutePosition)
  CORVANE_ADO_SLOT(put_AbsolutePosition) CORVANE_ADO_SLOT(putref_ActiveConnection)
  CORVANE_ADO_SLOT(put_ActiveConnection) CORVANE_ADO_SLOT(get_ActiveConnection)
  CORVANE_ADO_SLOT(get_BOF) CORVANE_ADO_SLOT(get_Bookmark) CORVANE_ADO_SLOT(put_Bookmark)
  CORVANE_ADO_SLOT(get_CacheSize) CORVANE_ADO_SLOT(put_CacheSize) CORVANE_ADO_SLOT(get_CursorType)
  CORVANE_ADO_SLOT(put_CursorType)
  virtual HRESULT STDMETHODCALLTYPE get_EOF(VARIANT_BOOL* atEnd) = 0;
  CORVANE_ADO_SLOT(get_Fields) CORVANE_ADO_SLOT(get_LockType) CORVANE_ADO_SLOT(put_LockType)
  CORVANE_ADO_SLOT(get_MaxRecords) CORVANE_ADO_SLOT(put_MaxRecords)
  CORVANE_ADO_SLOT(get_RecordCount) CORVANE_ADO_SLOT(putref_Source) CORVANE_ADO_SLOT(put_Source)
  CORVANE_ADO_SLOT(get_Source) CORVANE_ADO_SLOT(raw_AddNew)
  virtual HRESULT STDMETHODCALLTYPE raw_CancelUpdate() = 0;
  virtual HRESULT STDMETHODCALLTYPE raw_Close() = 0;
  CORVANE_ADO_SLOT(raw_Delete) CORVANE_ADO_SLOT(raw_GetRows) CORVANE_ADO_SLOT(raw_Move)
  virtual HRESULT STDMETHODCALLTYPE raw_MoveNext() = 0;
  CORVANE_ADO_SLOT(raw_MovePrevious) CORVANE_ADO_SLOT(raw_MoveFirst) CORVANE_ADO_SLOT(raw_MoveLast)
  virtual HRESULT STDMETHODCALLTYPE raw_Open(VARIANT source, VARIANT activeConnection,
                                             LONG cursorType, LONG lockType, LONG options) = 0;
  CORVANE_ADO_SLOT(raw_Requery) CORVANE_ADO_SLOT(raw__xResync) CORVANE_ADO_SLOT(raw_Update)
  CORVANE_ADO_SLOT(get_AbsolutePage) CORVANE_ADO_SLOT(put_AbsolutePage)
  virtual HRESULT STDMETHODCALLTYPE get_EditMode(LONG* mode) = 0;
  CORVANE_ADO_SLOT(get_Filter) CORVANE_ADO_SLOT(put_Filter) CORVANE_ADO_SLOT(get_PageCount)
  CORVANE_ADO_SLOT(get_PageSize) CORVANE_ADO_SLOT(put_PageSize) CORVANE_ADO_SLOT(get_Sort)
  CORVANE_ADO_SLOT(put_Sort) CORVANE_ADO_SLOT(get_Status)
  virtual HRESULT STDMETHODCALLTYPE get_State(LONG* state) = 0;
  CORVANE_ADO_SLOT(raw__xClone) CORVANE_ADO_SLOT(raw_UpdateBatch) CORVANE_ADO_SLOT(raw_CancelBatch)
  CORVANE_ADO_SLOT(get_CursorLocation) CORVANE_ADO_SLOT(put_CursorLocation)
  CORVANE_ADO_SLOT(raw_NextRecordset) CORVANE_ADO_SLOT(raw_Supports)
  virtual HRESULT STDMETHODCALLTYPE get_Collect(VARIANT index, VARIANT* value) = 0;

  // VARIANT_TRUE is -1, so compare the result with 0, not with 1.
  VARIANT_BOOL GetEOF() {
    VARIANT_BOOL atEnd = VARIANT_FALSE;
    Check(get_EOF(&atEnd));
    return atEnd;
  }
  HRESULT CancelUpdate() { return Check(raw_CancelUpdate()); }
  HRESULT Close() { return Check(raw_Close()); }
  HRESULT MoveNext() { return Check(raw_MoveNext()); }
  // The raw call takes both VARIANTs by value, which copies the structure but not the string or
  // the interface in it; the caller's originals stay the owners and must live through the call.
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
    // Set to VT_EMPTY before the call, as a VARIANT on the stack starts with arbitrary contents
    // that must not be taken for a value to clear.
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

#undef CORVANE_ADO_SLOT

// These make _ConnectionPtr and _RecordsetPtr, which count references and throw _com_error when ->
// is used on a null pointer.
_COM_SMARTPTR_TYPEDEF(_Connection, IID__Connection);
_COM_SMARTPTR_TYPEDEF(_Recordset, IID__Recordset);
