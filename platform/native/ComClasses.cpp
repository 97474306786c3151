/*
 * Keeps a process-wide table of class factories and creates objects from it, with COM
 * initialisation counted per thread. CoInstallClass adds an entry and returns the cookie that
 * CoRevokeClass needs to remove it. Lookups by ProgID or CLSID run under the table's lock, but
 * factories are called to create objects only after it is released. A thread must initialise COM
 * before CoCreateInstance will serve it.
 */
#include "ComClasses.h"

#include <mutex>
#include <string>
#include <vector>

#include "AsciiCase.h"

namespace {

struct InstalledClass {
  DWORD cookie;
  std::u16string progId;
  CLSID clsid;
  // Holds a reference taken in CoInstallClass and given back in CoRevokeClass.
  IClassFactory* factory;
};

// Newest installation last; lookups search from the end.
struct ClassTable {
  std::mutex lock;
  std::vector<InstalledClass> classes;
  // Starts at 1 because CoInstallClass returns 0 for failure.
  DWORD nextCookie = 1;
};

// Built on first use, so it exists before any static installer runs and is
// destroyed after them; a module unloaded from a process takes its table along.
ClassTable& Table() {
  static ClassTable table;
  return table;
}

enum class Apartment { None, Single, Multi };

struct ThreadCom {
  Apartment model = Apartment::None;
  ULONG count = 0;
};

// Each thread has its own model and count, so no lock is needed.
thread_local ThreadCom t_com;

bool SameProgId(const std::u16string& a, LPCOLESTR b) {
  return SameAsciiCaseless(std::u16string_view(a), std::u16string_view(b));
}

int HexDigit(OLECHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads count hex digits at text[pos], advancing pos.
bool ReadHex(LPCOLESTR text, size_t& pos, int count, uint64_t& value) {
  value = 0;
  for (int i = 0; i < count; ++i) {
    int d = HexDigit(text[pos]);
    if (d < 0) return false;
    value = value << 4 | static_cast<uint64_t>(d);
    ++pos;
  }
  return true;
}

// Returns the newest matching factory with a reference for the caller. It is taken under the lock,
// so a concurrent CoRevokeClass cannot drop the last one before the caller uses the factory.
IClassFactory* FindFactory(REFCLSID clsid) {
  ClassTable& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  for (auto it = table.classes.rbegin(); it != table.classes.rend(); ++it) {
    if (it->clsid == clsid) {
      it->factory->AddRef();
      return it->factory;
    }
  }
  return nullptr;
}

// The first call on a thread fixes its model; later calls with the same model only raise the count
// and return S_FALSE, which still needs its own CoUninitialize.
HRESULT Initialize(Apartment model) {
  if (t_com.count > 0) {
    // A refused call leaves the count alone, so it must not be matched by CoUninitialize.
    if (t_com.model != model) return RPC_E_CHANGED_MODE;
    ++t_com.count;
    return S_FALSE;
  }
  t_com.model = model;
  t_com.count = 1;
  return S_OK;
}

}  // namespace

HRESULT CoInitialize(void* /*reserved*/) { return Initialize(Apartment::Single); }

HRESULT CoInitializeEx(void* /*reserved*/, DWORD model) {
  return Initialize((model & COINIT_APARTMENTTHREADED) != 0 ? Apartment::Single : Apartment::Multi);
}

void CoUninitialize() {
  if (t_com.count == 0) return;
  // The model is forgotten only at the last matching call, after which the thread may choose
  // another.
  if (--t_com.count == 0) t_com.model = Apartment::None;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (progId == nullptr || clsid == nullptr) return E_INVALIDARG;
  ClassTable& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  for (auto it = table.classes.rbegin(); it != table.classes.rend(); ++it) {
    if (SameProgId(it->progId, progId)) {
      *clsid = it->clsid;
      return S_OK;
    }
  }
  *clsid = CLSID{};
  return CO_E_CLASSSTRING;
}

// Accepts exactly "{8-4-4-4-12}" hex digits in either case and writes *clsid only on success.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (text == nullptr || clsid == nullptr) return E_INVALIDARG;
  CLSID result{};
  size_t pos = 0;
  uint64_t v = 0;
  bool ok = text[pos++] == u'{';
  // Once ok is false, the && chain reads no further, so a short text stops at its terminator.
  ok = ok && ReadHex(text, pos, 8, v);
  result.Data1 = static_cast<DWORD>(v);
  ok = ok && text[pos++] == u'-' && ReadHex(text, pos, 4, v);
  result.Data2 = static_cast<WORD>(v);
  ok = ok && text[pos++] == u'-' && ReadHex(text, pos, 4, v);
  result.Data3 = static_cast<WORD>(v);
  ok = ok && text[pos++] == u'-';
  for (int i = 0; ok && i < 8; ++i) {
    // The fourth group holds two bytes and the fifth six, so the last dash comes before byte 2.
    if (i == 2) ok = text[pos++] == u'-';
    ok = ok && ReadHex(text, pos, 2, v);
    result.Data4[i] = static_cast<BYTE>(v);
  }
  // The terminator must follow the brace, so trailing text is refused.
  ok = ok && text[pos++] == u'}' && text[pos] == 0;
  if (!ok) return CO_E_CLASSSTRING;
  *clsid = result;
  return S_OK;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD /*context*/, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // Checked before the lookup, so an uninitialised thread gets this error even for a class that is
  // not installed.
  if (t_com.count == 0) return CO_E_NOTINITIALIZED;
  IClassFactory* factory = FindFactory(clsid);
  if (factory == nullptr) return REGDB_E_CLASSNOTREG;
  HRESULT hr = factory->CreateInstance(outer, riid, ppv);
  // Gives back the reference from FindFactory, whether or not creation succeeded.
  factory->Release();
  return hr;
}

// In-process objects are running once created.
HRESULT OleRun(IUnknown* object) { return object != nullptr ? S_OK : E_INVALIDARG; }

DWORD CoInstallClass(LPCOLESTR progId, REFCLSID clsid, IClassFactory* factory) {
  if (progId == nullptr || factory == nullptr) return 0;
  factory->AddRef();
  ClassTable& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  DWORD cookie = table.nextCookie++;
  table.classes.push_back(InstalledClass{cookie, std::u16string(progId), clsid, factory});
  return cookie;
}

// An unknown cookie, including 0, changes nothing.
void CoRevokeClass(DWORD cookie) {
  IClassFactory* factory = nullptr;
  {
    ClassTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    for (auto it = table.classes.begin(); it != table.classes.end(); ++it) {
      if (it->cookie == cookie) {
        factory = it->factory;
        table.classes.erase(it);
        break;
      }
    }
  }
  // Released outside the lock, because a factory's final Release may run code that comes back to
  // this table, and the mutex is not recursive.
  if (factory != nullptr) factory->Release();
}
