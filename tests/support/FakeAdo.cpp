#include "FakeAdo.h"

#include <mutex>

#include "ComErrorInfo.h"
#include "ErrorInfoObject.h"
#include "StaticClassFactory.h"

namespace {

// The length is read from the BSTR's own prefix, so a plain wide string must not be passed. A null
// pointer logs as "(null)" and an empty BSTR as "", which keeps the two apart in the log. The
// first conversion only counts bytes, the second fills a string of that size.
std::string Ansi(const OLECHAR* text) {
  if (text == nullptr) return "(null)";
  int length = static_cast<int>(SysStringLen(const_cast<BSTR>(text)));
  if (length == 0) return "";
  int bytes = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, length, &out[0], bytes, nullptr, nullptr);
  return out;
}

// The caller owns the result. Empty text gives an allocated BSTR of length 0, not null, and skips
// the conversion, because MultiByteToWideChar fails when told to convert 0 bytes.
BSTR Bstr(const std::string& ansi) {
  int count = ansi.empty() ? 0 : MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(count));
  if (count > 0) MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), out, count);
  return out;
}

// A failure the script gives no words for leaves no error information of an
// earlier one: the fakes say they leave it, as ADO does.
HRESULT Answer(HRESULT hr, REFIID iid) { return FAILED(hr) ? ReportComError(hr, iid, std::string()) : hr; }

class CFakeConnection : public TErrorInfoObject<_Connection, &IID__Connection, &IID_Connection15> {
 public:
  explicit CFakeConnection(CFakeAdoScript& script) : m_script(script) {}
  HRESULT STDMETHODCALLTYPE raw_Close() override {
    m_script.log.push_back("Connection.Close");
    if (SUCCEEDED(m_script.connectionCloseResult)) m_state = adStateClosed;
    return Answer(m_script.connectionCloseResult, IID_Connection15);
  }
  HRESULT STDMETHODCALLTYPE raw_Open(BSTR text, BSTR user, BSTR password, LONG options) override {
    m_script.log.push_back("Connection.Open(" + Ansi(text) + "|" + Ansi(user) + "|" + Ansi(password) + "|" +
                           std::to_string(options) + ")");
    if (SUCCEEDED(m_script.connectionOpenResult)) {
      m_state = m_script.stateWhenOpen;
      return m_script.connectionOpenResult;
    }
    return ReportComError(m_script.connectionOpenResult, IID_Connection15, m_script.connectionOpenError);
  }
  HRESULT STDMETHODCALLTYPE get_State(LONG* state) override {
    m_script.log.push_back("Connection.State");
    *state = m_state;
    return S_OK;
  }

 private:
  CFakeAdoScript& m_script;
  LONG m_state = adStateClosed;
};

class CFakeRecordset : public TErrorInfoObject<_Recordset, &IID__Recordset, &IID_Recordset15> {
 public:
  explicit CFakeRecordset(CFakeAdoScript& script) : m_script(script) {}
  HRESULT STDMETHODCALLTYPE get_EOF(VARIANT_BOOL* atEnd) override {
    m_script.log.push_back("Recordset.EOF");
    if (FAILED(m_script.eofResult)) return Answer(m_script.eofResult, IID_Recordset15);
    *atEnd = m_row >= m_script.rows.size() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE raw_CancelUpdate() override {
    m_script.log.push_back("Recordset.CancelUpdate");
    return Answer(m_script.cancelUpdateResult, IID_Recordset15);
  }
  HRESULT STDMETHODCALLTYPE raw_Close() override {
    m_script.log.push_back("Recordset.Close");
    m_open = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE raw_MoveNext() override {
    m_script.log.push_back("Recordset.MoveNext");
    if (static_cast<int>(m_row) == m_script.failMoveNextAtRow) return Answer(E_FAIL, IID_Recordset15);
    ++m_row;
    return m_script.moveNextResult;
  }
  HRESULT STDMETHODCALLTYPE raw_Open(VARIANT source, VARIANT connection, LONG cursorType, LONG lockType,
                                     LONG options) override {
    std::string active = connection.vt == VT_DISPATCH && connection.pdispVal != nullptr ? "dispatch" : "other";
    m_script.log.push_back("Recordset.Open(" + (source.vt == VT_BSTR ? Ansi(source.bstrVal) : "?") + "|" + active +
                           "|" + std::to_string(cursorType) + "|" + std::to_string(lockType) + "|" +
                           std::to_string(options) + ")");
    if (FAILED(m_script.recordsetOpenResult)) {
      return ReportComError(m_script.recordsetOpenResult, IID_Recordset15, m_script.recordsetOpenError);
    }
    m_open = true;
    m_row = 0;
    return m_script.recordsetOpenResult;
  }
  HRESULT STDMETHODCALLTYPE get_EditMode(LONG* mode) override {
    m_script.log.push_back("Recordset.EditMode");
    *mode = m_script.editMode;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_State(LONG* state) override {
    m_script.log.push_back("Recordset.State");
    *state = m_open ? adStateOpen : adStateClosed;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Collect(VARIANT index, VARIANT* value) override {
    std::string name = index.vt == VT_BSTR ? Ansi(index.bstrVal) : "?";
    m_script.log.push_back("Recordset.Collect(" + name + ")");
    if (name != "KeyWord" || m_row >= m_script.rows.size() ||
        static_cast<int>(m_row) == m_script.failCollectAtRow) {
      return Answer(kAdoItemNotFound, IID_Recordset15);
    }
    const std::optional<std::string>& cell = m_script.rows[m_row];
    VariantInit(value);
    if (cell) {
      value->vt = VT_BSTR;
      value->bstrVal = Bstr(*cell);
    } else {
      value->vt = VT_NULL;
    }
    return S_OK;
  }

 private:
  CFakeAdoScript& m_script;
  bool m_open = false;
  size_t m_row = 0;
};

// The fake is the script's alone; one at a time.
std::mutex g_scopeLock;

}  // namespace

struct CFakeAdoScope::Registration {
  explicit Registration(CFakeAdoScript& script)
      : connection([&script]() -> IUnknown* {
          return script.createConnection ? static_cast<_Connection*>(new CFakeConnection(script)) : nullptr;
        }),
        recordset([&script]() -> IUnknown* {
          return script.createRecordset ? static_cast<_Recordset*>(new CFakeRecordset(script)) : nullptr;
        }) {}
  CStaticClassFactory connection;
  CStaticClassFactory recordset;
  DWORD cookies[2] = {0, 0};
  bool comInitialized = false;
};

// The lock is held until the destructor runs, so a scope on another thread waits here. Scopes must
// not nest on one thread, as std::mutex is not recursive.
CFakeAdoScope::CFakeAdoScope(CFakeAdoScript& script) : m_registration(new Registration(script)) {
  g_scopeLock.lock();
#ifdef _WIN32
  // The process's class table comes before the system registry.
  m_registration->comInitialized = SUCCEEDED(CoInitialize(nullptr));
  CLSID connection, recordset;
  CLSIDFromProgID(L"ADODB.Connection", &connection);
  CLSIDFromProgID(L"ADODB.Recordset", &recordset);
  CoRegisterClassObject(connection, &m_registration->connection, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                        &m_registration->cookies[0]);
  CoRegisterClassObject(recordset, &m_registration->recordset, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                        &m_registration->cookies[1]);
#else
  const CLSID connection = {0xFA4E0001, 0, 0, {0xFA, 0x4E, 0, 0, 0, 0, 0, 1}};
  const CLSID recordset = {0xFA4E0002, 0, 0, {0xFA, 0x4E, 0, 0, 0, 0, 0, 2}};
  m_registration->cookies[0] = CoInstallClass(u"ADODB.Connection", connection, &m_registration->connection);
  m_registration->cookies[1] = CoInstallClass(u"ADODB.Recordset", recordset, &m_registration->recordset);
#endif
}

// Revoking comes before the delete because the class table refers to factories inside the
// registration. The lock goes last, so the next scope installs its classes only after these are
// gone.
CFakeAdoScope::~CFakeAdoScope() {
#ifdef _WIN32
  CoRevokeClassObject(m_registration->cookies[0]);
  CoRevokeClassObject(m_registration->cookies[1]);
  // CoUninitialize must balance only a CoInitialize that succeeded; S_FALSE, for a thread already
  // initialized, counts as success too.
  if (m_registration->comInitialized) CoUninitialize();
#else
  CoRevokeClass(m_registration->cookies[0]);
  CoRevokeClass(m_registration->cookies[1]);
#endif
  delete m_registration;
  g_scopeLock.unlock();
}
