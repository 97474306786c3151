// FakeAdo.dll: a test-only stand-in for ADO's Connection and Recordset, for a
// Wine prefix, which has no Jet provider. Registered under the ProgIDs
// "ADODB.Connection" and "ADODB.Recordset" with CLSIDs of its own, it lays its
// objects out as ADO's _Connection and _Recordset interfaces are laid out, so
// code that drives real ADO drives this. Only the calls of the keyword load do
// anything; every other slot logs itself and fails.
//
// Environment:
//   CORVANE_FAKE_ADO_ROWS  text fixture: one row per line (UTF-8), the value
//                          of the KeyWord field; a line "<NULL>" is a NULL.
//   CORVANE_FAKE_ADO_LOG   file to which every call is appended, one a line.
//
// Open refuses anything but the keyword database and its one statement.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "StaticClassFactory.h"

namespace {

// {FA4EAD01-0C0E-4E2E-8000-00FA4EAD0001} and ...0002: this fake's own classes.
const CLSID CLSID_FakeAdoConnection = {
    0xFA4EAD01, 0x0C0E, 0x4E2E, {0x80, 0x00, 0x00, 0xFA, 0x4E, 0xAD, 0x00, 0x01}};
// Differs from the connection's CLSID in the last byte alone, which is what DllGetClassObject
// picks the factory by.
const CLSID CLSID_FakeAdoRecordset = {
    0xFA4EAD01, 0x0C0E, 0x4E2E, {0x80, 0x00, 0x00, 0xFA, 0x4E, 0xAD, 0x00, 0x02}};
// ADO's _Connection {00001550-...} and _Recordset {00001556-...}.
const IID IID_AdoConnection = {
    0x00001550, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
const IID IID_AdoRecordset = {
    0x00001556, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

// Compared with wcscmp in Connection.Open, so case and spacing count, down to the blank after the
// semicolon.
const wchar_t kKeywordDatabase[] =
    L"Provider=Microsoft.Jet.OLEDB.4.0; Data Source=C:\\Program Files\\Corvane\\KeyWordsData.mdb";
const wchar_t kKeywordStatement[] = L"Select [KeyWord] From KeyWords";

// ADO's own failure codes, as the wrappers would see them from real ADO.
const HRESULT kAdoNoCurrentRecord = static_cast<HRESULT>(0x800A0BCD);
const HRESULT kAdoItemNotFound = static_cast<HRESULT>(0x800A0CC1);
// Answered by calls on a closed object, and by Recordset.Open when the connection it is given is
// closed.
const HRESULT kAdoObjectClosed = static_cast<HRESULT>(0x800A0E78);

// Set in DllMain; DllRegisterServer needs it to find the path of this DLL rather than that of the
// process.
HMODULE g_module = nullptr;
// Live objects plus LockServer locks in one count. DllCanUnloadNow lets the module go only at
// zero, so each increment needs its decrement.
LONG g_objects = 0;

// Converts in two passes, first for the size, then for the bytes. With length -1 the API counts
// the terminator too: L"ab" gives n = 3, and the pop_back below brings the result back to "ab".
// With an explicit length no terminator is counted and nothing is popped. A null BSTR shows as
// "(null)", distinct from an empty one.
std::string Utf8(const wchar_t* text, int length = -1) {
  if (text == nullptr) return "(null)";
  int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], n, nullptr, nullptr);
  if (length == -1 && !out.empty()) out.pop_back();
  return out;
}

// Only strings show their value: a BSTR index gives "vt=8 'KeyWord'", a connection passed as
// VT_DISPATCH just "vt=9".
std::string Describe(const VARIANT& v) {
  char head[32];
  snprintf(head, sizeof head, "vt=%u", static_cast<unsigned>(V_VT(&v)));
  std::string out = head;
  if (V_VT(&v) == VT_BSTR) out += " '" + Utf8(V_BSTR(&v)) + "'";
  return out;
}

// Opens, appends and closes for each line, so what was logged is in the file even if the process
// ends abruptly. Without the variable, or when the file cannot be opened, logging is silently
// skipped and the calls behave the same.
void Log(const std::string& line) {
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("CORVANE_FAKE_ADO_LOG", path, sizeof path);
  // Zero means unset or empty. A value too long for the buffer returns the size it would need, and
  // then path holds nothing usable.
  if (n == 0 || n >= sizeof path) return;
  FILE* f = fopen(path, "ab");
  if (f == nullptr) return;
  fprintf(f, "%s\n", line.c_str());
  fclose(f);
}

HRESULT Unexpected(const std::string& call) {
  Log("UNEXPECTED " + call);
  return E_NOTIMPL;
}

// A null BSTR matches nothing; b must not be null, as only a is checked.
bool SameText(const wchar_t* a, const wchar_t* b) { return a != nullptr && wcscmp(a, b) == 0; }

// The rows of the fixture: the value of KeyWord per row, or NULL.
struct CFakeRow {
  // When set, text stays empty. A blank line in the fixture is something else: a row that is not
  // null and holds an empty string.
  bool null;
  std::wstring text;
};

// Appends to rows without clearing them, which is left to the caller. False means the variable or
// the file could not be read; an empty file is a success with no rows, so the recordset is at its
// end from the start.
bool LoadRows(std::vector<CFakeRow>& rows) {
  wchar_t path[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"CORVANE_FAKE_ADO_ROWS", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  FILE* f = _wfopen(path, L"rb");
  if (f == nullptr) return false;
  std::string all;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, got);
  fclose(f);
  size_t start = 0;
  // A newline ends a line and does not start another: "a\nb\n" has size 4, start goes 0, 2, 4, and
  // two rows result. A last line without a newline still counts, with end set to the size and
  // start stepping past it.
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    // Fixtures may have CRLF line ends; a carriage return left in place would become part of the
    // keyword and would also hide "<NULL>".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    CFakeRow row{line == "<NULL>", std::wstring()};
    // MultiByteToWideChar fails on a length of zero, so blank lines skip the conversion and keep
    // the empty text.
    if (!row.null && !line.empty()) {
      int w = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
      row.text.resize(w);
      MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &row.text[0], w);
    }
    rows.push_back(row);
  }
  return true;
}

// IDispatch with nothing to dispatch: the wrappers call through the vtable.
template <typename Derived>
class CFakeDispatch : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count != nullptr) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override {
    return Unexpected("GetTypeInfo");
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return Unexpected("GetIDsOfNames");
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return Unexpected("Invoke");
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_refs); }
  // The count is kept in a local because the object may be gone by the return. The destructor here
  // is not virtual, so the delete has to go through Derived for the members of the derived class
  // to be destroyed.
  ULONG STDMETHODCALLTYPE Release() override {
    LONG left = InterlockedDecrement(&m_refs);
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  CFakeDispatch() { InterlockedIncrement(&g_objects); }
  ~CFakeDispatch() { InterlockedDecrement(&g_objects); }
  // One pointer serves all three interfaces: the derived class adds its slots behind those of
  // IDispatch in the same vtable. Success adds a reference that the caller must release; any other
  // IID leaves null in *ppv.
  HRESULT Query(REFIID riid, const IID& own, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, own)) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }

 private:
  // Starts at one: whoever creates the object holds that reference and must release it.
  LONG m_refs = 1;
};

// Defines one vtable slot that logs its name and fails; get_Version on a connection logs
// "UNEXPECTED Connection.get_Version". It relies on the class having a static member called kind.
#define FAKE_UNUSED(name, params) \
  virtual HRESULT STDMETHODCALLTYPE name params { return Unexpected(std::string(kind) + "." #name); }

// Slots in the order of ADO's _Connection (Connection15 with Cancel behind).
class CFakeConnection final : public CFakeDispatch<CFakeConnection> {
 public:
  static constexpr const char* kind = "Connection";
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return Query(riid, IID_AdoConnection, ppv);
  }
  // The order of declarations from here on is the binary contract. IUnknown and IDispatch take
  // slots 0 to 6, so this one is slot 7; adding, dropping or moving an entry would send every
  // later call to the wrong method. Parameter lists matter as well, since under 32-bit stdcall the
  // callee removes the arguments from the stack.
  FAKE_UNUSED(get_Properties, (void**))
  FAKE_UNUSED(get_ConnectionString, (BSTR*))
  FAKE_UNUSED(put_ConnectionString, (BSTR))
  FAKE_UNUSED(get_CommandTimeout, (long*))
  FAKE_UNUSED(put_CommandTimeout, (long))
  FAKE_UNUSED(get_ConnectionTimeout, (long*))
  FAKE_UNUSED(put_ConnectionTimeout, (long))
  FAKE_UNUSED(get_Version, (BSTR*))
  virtual HRESULT STDMETHODCALLTYPE Close() {
    // Logged before the check, so a second Close is visible in the log as state=0.
    Log(std::string("Connection.Close state=") + std::to_string(m_state));
    if (m_state == 0) return kAdoObjectClosed;
    m_state = 0;
    return S_OK;
  }
  FAKE_UNUSED(Execute, (BSTR, VARIANT*, long, void**))
  FAKE_UNUSED(BeginTrans, (long*))
  FAKE_UNUSED(CommitTrans, ())
  FAKE_UNUSED(RollbackTrans, ())
  virtual HRESULT STDMETHODCALLTYPE Open(BSTR connect, BSTR user, BSTR password, long options) {
    Log("Connection.Open '" + Utf8(connect) + "' user='" + Utf8(user) + "' password='" +
        Utf8(password) + "' options=" + std::to_string(options));
    // Only the connection string decides; user, password and options are logged but not tested. A
    // refusal leaves the state as it was.
    if (!SameText(connect, kKeywordDatabase)) return E_FAIL;
    m_state = 1;
    return S_OK;
  }
  FAKE_UNUSED(get_Errors, (void**))
  FAKE_UNUSED(get_DefaultDatabase, (BSTR*))
  FAKE_UNUSED(put_DefaultDatabase, (BSTR))
  FAKE_UNUSED(get_IsolationLevel, (long*))
  FAKE_UNUSED(put_IsolationLevel, (long))
  FAKE_UNUSED(get_Attributes, (long*))
  FAKE_UNUSED(put_Attributes, (long))
  FAKE_UNUSED(get_CursorLocation, (long*))
  FAKE_UNUSED(put_CursorLocation, (long))
  FAKE_UNUSED(get_Mode, (long*))
  FAKE_UNUSED(put_Mode, (long))
  FAKE_UNUSED(get_Provider, (BSTR*))
  FAKE_UNUSED(put_Provider, (BSTR))
  virtual HRESULT STDMETHODCALLTYPE get_State(long* state) {
    Log("Connection.State " + std::to_string(m_state));
    if (state == nullptr) return E_POINTER;
    *state = m_state;
    return S_OK;
  }
  FAKE_UNUSED(OpenSchema, (long, VARIANT, VARIANT, void**))
  FAKE_UNUSED(Cancel, ())

 private:
  // Release in the base deletes through the private destructor. Keeping that private means nobody
  // else can delete the object or put it on the stack.
  friend class CFakeDispatch<CFakeConnection>;
  ~CFakeConnection() = default;
  // 0 is closed, 1 is open; only Open and Close change it.
  long m_state = 0;
};

// Slots in the order of ADO's _Recordset (Recordset15, 20, 21, then Save).
class CFakeRecordset final : public CFakeDispatch<CFakeRecordset> {
 public:
  static constexpr const char* kind = "Recordset";
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return Query(riid, IID_AdoRecordset, ppv);
  }
  FAKE_UNUSED(get_Properties, (void**))
  FAKE_UNUSED(get_AbsolutePosition, (long*))
  FAKE_UNUSED(put_AbsolutePosition, (long))
  FAKE_UNUSED(putref_ActiveConnection, (IDispatch*))
  FAKE_UNUSED(put_ActiveConnection, (VARIANT))
  FAKE_UNUSED(get_ActiveConnection, (VARIANT*))
  FAKE_UNUSED(get_BOF, (VARIANT_BOOL*))
  FAKE_UNUSED(get_Bookmark, (VARIANT*))
  FAKE_UNUSED(put_Bookmark, (VARIANT))
  FAKE_UNUSED(get_CacheSize, (long*))
  FAKE_UNUSED(put_CacheSize, (long))
  FAKE_UNUSED(get_CursorType, (long*))
  FAKE_UNUSED(put_CursorType, (long))
  virtual HRESULT STDMETHODCALLTYPE get_EOF(VARIANT_BOOL* eof) {
    // Refused calls return before the log line, so the log holds only the EOF answers that were
    // given.
    if (eof == nullptr) return E_POINTER;
    if (m_state == 0) return kAdoObjectClosed;
    *eof = AtEnd() ? VARIANT_TRUE : VARIANT_FALSE;
    Log(std::string("Recordset.EOF ") + (AtEnd() ? "true" : "false"));
    return S_OK;
  }
  FAKE_UNUSED(get_Fields, (void**))
  FAKE_UNUSED(get_LockType, (long*))
  FAKE_UNUSED(put_LockType, (long))
  FAKE_UNUSED(get_MaxRecords, (long*))
  FAKE_UNUSED(put_MaxRecords, (long))
  FAKE_UNUSED(get_RecordCount, (long*))
  FAKE_UNUSED(putref_Source, (IDispatch*))
  FAKE_UNUSED(put_Source, (BSTR))
  FAKE_UNUSED(get_Source, (VARIANT*))
  FAKE_UNUSED(AddNew, (VARIANT, VARIANT))
  virtual HRESULT STDMETHODCALLTYPE CancelUpdate() {
    // Succeeds in any state, since no edit can ever be pending: AddNew and Update are unused
    // slots.
    Log("Recordset.CancelUpdate");
    return S_OK;
  }
  virtual HRESULT STDMETHODCALLTYPE Close() {
    Log("Recordset.Close state=" + std::to_string(m_state));
    if (m_state == 0) return kAdoObjectClosed;
    m_state = 0;
    // m_position keeps its old value here; the next Open sets it back to 0.
    m_rows.clear();
    return S_OK;
  }
  FAKE_UNUSED(Delete, (long))
  FAKE_UNUSED(GetRows, (long, VARIANT, VARIANT, VARIANT*))
  FAKE_UNUSED(Move, (long, VARIANT))
  virtual HRESULT STDMETHODCALLTYPE MoveNext() {
    Log("Recordset.MoveNext");
    if (m_state == 0) return kAdoObjectClosed;
    // Stepping off the last row succeeds, stepping on from there does not: with two rows the
    // position goes 0, 1, 2, and a third MoveNext fails.
    if (AtEnd()) return kAdoNoCurrentRecord;
    ++m_position;
    return S_OK;
  }
  FAKE_UNUSED(MovePrevious, ())
  FAKE_UNUSED(MoveFirst, ())
  FAKE_UNUSED(MoveLast, ())
  virtual HRESULT STDMETHODCALLTYPE Open(VARIANT source, VARIANT connection, long cursorType,
                                         long lockType, long options) {
    Log("Recordset.Open source " + Describe(source) + " connection " + Describe(connection) +
        " cursor=" + std::to_string(cursorType) + " lock=" + std::to_string(lockType) +
        " options=" + std::to_string(options));
    if (V_VT(&source) != VT_BSTR || !SameText(V_BSTR(&source), kKeywordStatement)) return E_FAIL;
    // Only this one combination is accepted, so a caller that changes any of the three arguments
    // fails here, with the values it sent already in the log.
    if (cursorType != 3 || lockType != 3 || options != 1) return E_FAIL;
    if (V_VT(&connection) != VT_DISPATCH || V_DISPATCH(&connection) == nullptr) return E_FAIL;
    // The active connection must be an open connection of ours.
    IDispatch* active = V_DISPATCH(&connection);
    CFakeConnection* own = nullptr;
    // Success adds a reference, given back by the Release below once the state has been copied
    // out.
    if (FAILED(active->QueryInterface(IID_AdoConnection, reinterpret_cast<void**>(&own)))) {
      return E_FAIL;
    }
    long state = 0;
    // This call logs too: a Recordset.Open that gets this far is followed by a "Connection.State"
    // line the caller did not cause.
    own->get_State(&state);
    own->Release();
    if (state != 1) return kAdoObjectClosed;
    // LoadRows appends, so a second Open without a Close would otherwise return the old rows ahead
    // of the new.
    m_rows.clear();
    if (!LoadRows(m_rows)) {
      Log("Recordset.Open: CORVANE_FAKE_ADO_ROWS unreadable");
      return E_FAIL;
    }
    m_position = 0;
    m_state = 1;
    return S_OK;
  }
  FAKE_UNUSED(Requery, (long))
  FAKE_UNUSED(_xResync, (long))
  FAKE_UNUSED(Update, (VARIANT, VARIANT))
  FAKE_UNUSED(get_AbsolutePage, (long*))
  FAKE_UNUSED(put_AbsolutePage, (long))
  virtual HRESULT STDMETHODCALLTYPE get_EditMode(long* mode) {
    // The mode is 0 for any open recordset, as nothing here can start an edit.
    Log("Recordset.EditMode 0");
    if (mode == nullptr) return E_POINTER;
    if (m_state == 0) return kAdoObjectClosed;
    *mode = 0;
    return S_OK;
  }
  FAKE_UNUSED(get_Filter, (VARIANT*))
  FAKE_UNUSED(put_Filter, (VARIANT))
  FAKE_UNUSED(get_PageCount, (long*))
  FAKE_UNUSED(get_PageSize, (long*))
  FAKE_UNUSED(put_PageSize, (long))
  FAKE_UNUSED(get_Sort, (BSTR*))
  FAKE_UNUSED(put_Sort, (BSTR))
  FAKE_UNUSED(get_Status, (long*))
  virtual HRESULT STDMETHODCALLTYPE get_State(long* state) {
    // Unlike EOF or EditMode, this also answers on a closed recordset, with 0.
    Log("Recordset.State " + std::to_string(m_state));
    if (state == nullptr) return E_POINTER;
    *state = m_state;
    return S_OK;
  }
  FAKE_UNUSED(_xClone, (void**))
  FAKE_UNUSED(UpdateBatch, (long))
  FAKE_UNUSED(CancelBatch, (long))
  FAKE_UNUSED(get_CursorLocation, (long*))
  FAKE_UNUSED(put_CursorLocation, (long))
  FAKE_UNUSED(NextRecordset, (VARIANT*, void**))
  FAKE_UNUSED(Supports, (long, VARIANT_BOOL*))
  virtual HRESULT STDMETHODCALLTYPE get_Collect(VARIANT index, VARIANT* value) {
    Log("Recordset.Collect " + Describe(index));
    if (value == nullptr) return E_POINTER;
    if (m_state == 0) return kAdoObjectClosed;
    // The column is found by name only, in any case, so "keyword" works too; a numeric index is
    // refused as an unknown item.
    if (V_VT(&index) != VT_BSTR || V_BSTR(&index) == nullptr ||
        _wcsicmp(V_BSTR(&index), L"KeyWord") != 0) {
      return kAdoItemNotFound;
    }
    // Guards the index into m_rows below, for an empty fixture as well as after the last row.
    if (AtEnd()) return kAdoNoCurrentRecord;
    const CFakeRow& row = m_rows[m_position];
    // Initialises without freeing, so value is treated as a pure out parameter: anything it held
    // before is overwritten, not released.
    VariantInit(value);
    if (row.null) {
      V_VT(value) = VT_NULL;
      return S_OK;
    }
    // The type is set only once the allocation has succeeded, so on E_OUTOFMEMORY the variant
    // stays VT_EMPTY and clearing it is harmless. The string belongs to the caller. An empty row
    // yields a BSTR of length 0, not VT_NULL.
    V_BSTR(value) = SysAllocStringLen(row.text.data(), static_cast<UINT>(row.text.size()));
    if (V_BSTR(value) == nullptr) return E_OUTOFMEMORY;
    V_VT(value) = VT_BSTR;
    return S_OK;
  }
  FAKE_UNUSED(put_Collect, (VARIANT, VARIANT))
  FAKE_UNUSED(get_MarshalOptions, (long*))
  FAKE_UNUSED(put_MarshalOptions, (long))
  FAKE_UNUSED(Find, (BSTR, long, long, VARIANT))
  FAKE_UNUSED(Cancel, ())
  FAKE_UNUSED(get_DataSource, (IUnknown**))
  FAKE_UNUSED(putref_DataSource, (IUnknown*))
  FAKE_UNUSED(_xSave, (BSTR, long))
  FAKE_UNUSED(get_ActiveCommand, (IDispatch**))
  FAKE_UNUSED(put_StayInSync, (VARIANT_BOOL))
  FAKE_UNUSED(get_StayInSync, (VARIANT_BOOL*))
  FAKE_UNUSED(GetString, (long, long, BSTR, BSTR, BSTR, BSTR*))
  FAKE_UNUSED(get_DataMember, (BSTR*))
  FAKE_UNUSED(put_DataMember, (BSTR))
  FAKE_UNUSED(CompareBookmarks, (VARIANT, VARIANT, long*))
  FAKE_UNUSED(Clone, (long, void**))
  FAKE_UNUSED(Resync, (long, long))
  FAKE_UNUSED(Seek, (VARIANT, long))
  FAKE_UNUSED(put_Index, (BSTR))
  FAKE_UNUSED(get_Index, (BSTR*))
  FAKE_UNUSED(Save, (VARIANT, long))

 private:
  friend class CFakeDispatch<CFakeRecordset>;
  ~CFakeRecordset() = default;
  // Also true when m_rows is empty, whatever the position.
  bool AtEnd() const { return m_position >= m_rows.size(); }
  long m_state = 0;
  // A copy taken by Open: later changes to the fixture show only after another Open.
  std::vector<CFakeRow> m_rows;
  // Index of the current row, from 0 up to m_rows.size(), which means past the last row.
  size_t m_position = 0;
};

#undef FAKE_UNUSED

// Each instance is logged as it is made.
template <typename T>
IUnknown* CreateLogged() {
  // Written before the allocation, so the line appears even if that fails and null is returned.
  // The nothrow form keeps an exception from crossing the COM boundary.
  Log(std::string("create ") + T::kind);
  return new (std::nothrow) T();
}

// A lock on the class object keeps the module loaded.
class CFakeFactory : public CStaticClassFactory {
 public:
  using CStaticClassFactory::CStaticClassFactory;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) InterlockedIncrement(&g_objects); else InterlockedDecrement(&g_objects);
    return S_OK;
  }
};

CFakeFactory g_connectionFactory(&CreateLogged<CFakeConnection>);
CFakeFactory g_recordsetFactory(&CreateLogged<CFakeRecordset>);

// A null name writes the default value of the key, and an existing value is replaced. The size is
// in bytes and includes the terminator: "Apartment" takes (9 + 1) * 2 = 20.
LONG SetString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY h = nullptr;
  LONG rc = RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(h);
  return rc;
}

// Writes both directions, CLSID to ProgID and ProgID to CLSID, plus the DLL path COM loads. It
// stops at the first error and returns it; keys already written stay.
LONG RegisterFakeClass(const CLSID& clsid, const wchar_t* progId, const wchar_t* description,
                   const std::wstring& path) {
  // A GUID in text form is 38 characters with its braces, 39 with the terminator.
  wchar_t text[40];
  StringFromGUID2(clsid, text, 40);
  const std::wstring key = std::wstring(L"CLSID\\") + text;
  LONG rc = SetString(HKEY_CLASSES_ROOT, key, nullptr, description);
  if (rc == ERROR_SUCCESS) rc = SetString(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", nullptr, path);
  if (rc == ERROR_SUCCESS) {
    rc = SetString(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
  }
  if (rc == ERROR_SUCCESS) rc = SetString(HKEY_CLASSES_ROOT, key + L"\\ProgID", nullptr, progId);
  // The ProgID is taken over from whatever ADO the prefix has.
  if (rc == ERROR_SUCCESS) rc = SetString(HKEY_CLASSES_ROOT, progId, nullptr, description);
  if (rc == ERROR_SUCCESS) {
    // This is the value a ProgID lookup follows, so from here on creating the object by name
    // reaches this DLL.
    rc = SetString(HKEY_CLASSES_ROOT, std::wstring(progId) + L"\\CLSID", nullptr, text);
  }
  return rc;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    // Only process attach is handled, so thread notifications would be wasted calls.
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (IsEqualCLSID(clsid, CLSID_FakeAdoConnection)) return g_connectionFactory.QueryInterface(riid, ppv);
  if (IsEqualCLSID(clsid, CLSID_FakeAdoRecordset)) return g_recordsetFactory.QueryInterface(riid, ppv);
  if (ppv != nullptr) *ppv = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH);
  // A path that does not fit comes back cut, with n equal to MAX_PATH; registering it would point
  // COM at a file that is not there.
  if (n == 0 || n >= MAX_PATH) return E_FAIL;
  LONG rc = RegisterFakeClass(CLSID_FakeAdoConnection, L"ADODB.Connection",
                          L"FakeAdo Connection (test only)", path);
  if (rc == ERROR_SUCCESS) {
    rc = RegisterFakeClass(CLSID_FakeAdoRecordset, L"ADODB.Recordset", L"FakeAdo Recordset (test only)",
                       path);
  }
  // ERROR_SUCCESS maps to S_OK, any registry error to a failing HRESULT. If the recordset fails,
  // the connection stays registered.
  return HRESULT_FROM_WIN32(rc);
}
