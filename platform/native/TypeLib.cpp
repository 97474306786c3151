// The native type-library stand-in. Only the parts of the MSFT format that
// registration needs are read: the header, the segment directory, and of each
// type its kind, GUID, name, help string, flags and version.
#include "TypeLib.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include "Module.h"
#include "Nls.h"
#include "Registry.h"

// Reads a compiled type library into memory, answers ITypeLib calls from that copy, and writes or
// removes the registry keys that describe it. LoadTypeLib fetches the bytes, ParseMsft decodes
// them through the bounds-checked reader, and the result is a reference-counted CNativeTypeLib.
// RegisterTypeLib works from such an object, so a load has to come first. UnRegisterTypeLib
// instead finds the library's path in the registry and loads it again to learn which interface
// keys to remove. Both sides build their key names with the same helpers and pick interfaces with
// the same test, so a change to either must suit both.
const IID IID_ITypeLib = {0x00020402, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// The MSFT image as a bounds-checked reader of little-endian fields.
class MsftImage {
 public:
  explicit MsftImage(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}

  // Assembles the value byte by byte, so neither the alignment of offset nor the byte order of the
  // host matters: 02 00 01 00 gives 0x00010002. The top byte is shifted as unsigned because it can
  // reach the sign bit. On false, value is left untouched.
  bool Int(size_t offset, int32_t* value) const {
    if (offset + 4 > m_bytes.size()) return false;
    const BYTE* p = &m_bytes[offset];
    *value = static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
    return true;
  }
  // The first three fields are little-endian numbers and the last eight bytes are copied as they
  // stand. Data2 and Data3 share one 32-bit read: 0x12345678 gives Data2 0x5678 and Data3 0x1234.
  // The check for 16 bytes covers both Int calls, so their results are not tested.
  bool Guid(size_t offset, GUID* guid) const {
    if (offset + 16 > m_bytes.size()) return false;
    int32_t d1 = 0, d23 = 0;
    Int(offset, &d1);
    Int(offset + 4, &d23);
    guid->Data1 = static_cast<DWORD>(d1);
    guid->Data2 = static_cast<WORD>(d23 & 0xFFFF);
    guid->Data3 = static_cast<WORD>((static_cast<uint32_t>(d23) >> 16) & 0xFFFF);
    std::memcpy(guid->Data4, &m_bytes[offset + 8], 8);
    return true;
  }
  bool Bytes(size_t offset, size_t length, std::string* text) const {
    if (offset + length > m_bytes.size()) return false;
    text->assign(reinterpret_cast<const char*>(&m_bytes[offset]), length);
    return true;
  }
  size_t Size() const { return m_bytes.size(); }

 private:
  std::vector<BYTE> m_bytes;
};

struct Segment {
  int32_t offset = -1;
  int32_t length = 0;
};

// Positions in the segment directory, which ParseMsft reads in file order; only the segments used
// here have names.
enum SegmentIndex { kTypeInfoTab = 0, kGuidTab = 5, kNameTab = 7, kStringTab = 8, kSegmentCount = 15 };

// An immutable view once ParseMsft has filled it in: the interface methods only read m_attr and
// m_description, and the reference count is all that changes.
class CNativeTypeLib : public ITypeLib {
 public:
  TLIBATTR m_attr{};
  NativeTypeLibDescription m_description;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // One pointer serves both interfaces. The output is already null here, so a refused caller is
    // not left with a stale pointer.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_ITypeLib)) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<ITypeLib*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_count; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the member is gone once the object has deleted itself.
    const ULONG count = --m_count;
    if (count == 0) delete this;
    return count;
  }
  UINT STDMETHODCALLTYPE GetTypeInfoCount() override {
    return static_cast<UINT>(m_description.types.size());
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (kind == nullptr) return E_INVALIDARG;
    if (index >= m_description.types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *kind = m_description.types[index].kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID, ITypeInfo**) override { return E_NOTIMPL; }
  // Hands out a heap copy, which the caller gives back through ReleaseTLibAttr; it stays valid
  // even after the library itself is released.
  HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** attr) override {
    if (attr == nullptr) return E_INVALIDARG;
    *attr = new (std::nothrow) TLIBATTR(m_attr);
    return *attr != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* name, BSTR* docString,
                                             DWORD* helpContext, BSTR* helpFile) override {
    // Index -1 means the library itself and the rest are types, so a library of three types
    // accepts -1 to 2.
    if (index < -1 || index >= static_cast<INT>(m_description.types.size())) {
      return TYPE_E_ELEMENTNOTFOUND;
    }
    const std::string& n = index == -1 ? m_description.name : m_description.types[index].name;
    const std::string& d = index == -1 ? m_description.docString : m_description.types[index].docString;
    if (name != nullptr) *name = ToBstr(n);
    // A missing help string comes back as a null BSTR, whereas an empty name still goes through
    // ToBstr. Each output is optional, and the strings returned belong to the caller.
    if (docString != nullptr) *docString = d.empty() ? nullptr : ToBstr(d);
    if (helpContext != nullptr) *helpContext = 0;
    if (helpFile != nullptr) *helpFile = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsName(LPOLESTR, ULONG, BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT*) override {
    return E_NOTIMPL;
  }
  void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* attr) override { delete attr; }

 private:
  // Private, so that Release is the only way to destroy the object, and virtual because the
  // interface's own destructor is not.
  virtual ~CNativeTypeLib() = default;
  static BSTR ToBstr(const std::string& text) {
    // One wide character per byte, plus the terminator, is enough, since a multibyte character
    // never becomes more UTF-16 units than it has bytes.
    std::vector<WCHAR> wide(text.size() + 1);
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    return n > 0 ? SysAllocString(wide.data()) : nullptr;
  }
  // Starts at 1 for the creator. LoadTypeLib passes that reference on to its caller without
  // another AddRef.
  std::atomic<ULONG> m_count{1};
};

// A negative offset means no name and succeeds with an empty string; false is kept for data
// outside the image. The text starts 12 bytes into the entry, and its length is the low byte of
// the field at 8: 0x00AB0005 gives 5 characters. The mask drops the other bits, which are not part
// of the length.
bool ReadName(const MsftImage& image, const Segment& names, int32_t offset, std::string* name) {
  name->clear();
  if (offset < 0) return true;
  int32_t length = 0;
  if (!image.Int(static_cast<size_t>(names.offset) + offset + 8, &length)) return false;
  return image.Bytes(static_cast<size_t>(names.offset) + offset + 12, length & 0xFF, name);
}

// Strings have a two-byte length in front of the text, so 05 00 is followed by five characters. As
// with names, a negative offset is a valid absence.
bool ReadString(const MsftImage& image, const Segment& strings, int32_t offset, std::string* text) {
  text->clear();
  if (offset < 0) return true;
  int32_t word = 0;
  const size_t at = static_cast<size_t>(strings.offset) + offset;
  // Int is not used for the length because it needs four bytes, and a short string at the very end
  // of the image may have fewer left.
  if (at + 2 > image.Size()) return false;
  std::string two;
  image.Bytes(at, 2, &two);
  // The casts to BYTE stop a signed char from spreading its sign: 0x80 must count as 128.
  word = static_cast<BYTE>(two[0]) | (static_cast<BYTE>(two[1]) << 8);
  return image.Bytes(at + 2, static_cast<size_t>(word), text);
}

// Returns a library holding one reference, or null when a signature does not match, a read falls
// outside the image, or memory runs out.
CNativeTypeLib* ParseMsft(const MsftImage& image) {
  int32_t magic1 = 0, magic2 = 0, posGuid = 0, lcid2 = 0, varFlags = 0, version = 0, flags = 0,
          typeCount = 0, helpString = 0, nameOffset = 0;
  if (!image.Int(0x00, &magic1) || magic1 != 0x5446534D) return nullptr;
  if (!image.Int(0x04, &magic2) || magic2 != 0x00010002) return nullptr;
  if (!image.Int(0x08, &posGuid) || !image.Int(0x10, &lcid2) || !image.Int(0x14, &varFlags) ||
      !image.Int(0x18, &version) || !image.Int(0x1C, &flags) || !image.Int(0x20, &typeCount) ||
      !image.Int(0x24, &helpString) || !image.Int(0x38, &nameOffset)) {
    return nullptr;
  }
  // Checked before the count is widened to size_t, where a negative value would turn into a huge
  // one.
  if (typeCount < 0 || typeCount > 0x10000) return nullptr;
  // After the header: a help-library name when flagged, then one offset per type.
  size_t at = 0x54 + ((varFlags & 0x100) != 0 ? 4 : 0) + 4 * static_cast<size_t>(typeCount);
  // The directory starts right after the type offsets: with the 0x100 flag set and three types, at
  // 84 + 4 + 12 = 100. Each entry takes 16 bytes, of which the first two fields are read.
  Segment segments[kSegmentCount];
  for (Segment& s : segments) {
    if (!image.Int(at, &s.offset) || !image.Int(at + 4, &s.length)) return nullptr;
    at += 16;
  }
  const Segment& guids = segments[kGuidTab];
  const Segment& names = segments[kNameTab];
  const Segment& strings = segments[kStringTab];

  CNativeTypeLib* lib = new (std::nothrow) CNativeTypeLib;
  if (lib == nullptr) return nullptr;
  // The chain stops at the first failed read. The fields below are filled in regardless, and the
  // whole object is dropped at the end if ok is false.
  bool ok = image.Guid(static_cast<size_t>(guids.offset) + posGuid, &lib->m_attr.guid) &&
            ReadName(image, names, nameOffset, &lib->m_description.name) &&
            ReadString(image, strings, helpString, &lib->m_description.docString);
  lib->m_attr.lcid = static_cast<LCID>(lcid2);
  // The low four bits hold the system and bit 0x100 the help-library flag, so 0x101 means
  // SYS_WIN32 with the extra header field.
  lib->m_attr.syskind = static_cast<SYSKIND>(varFlags & 0xF);
  // Major is the low half and minor the high half: 0x00050002 is version 2.5. The types below use
  // the same layout.
  lib->m_attr.wMajorVerNum = static_cast<WORD>(version & 0xFFFF);
  lib->m_attr.wMinorVerNum = static_cast<WORD>((static_cast<uint32_t>(version) >> 16) & 0xFFFF);
  lib->m_attr.wLibFlags = static_cast<WORD>(flags & 0xFFFF);

  const size_t typeBase = static_cast<size_t>(segments[kTypeInfoTab].offset);
  for (int32_t i = 0; ok && i < typeCount; ++i) {
    // Type entries are 100 bytes apart, so the third one starts at typeBase + 200.
    const size_t entry = typeBase + 100 * static_cast<size_t>(i);
    int32_t kind = 0, typeGuid = 0, typeFlags = 0, typeName = 0, typeVersion = 0, typeDoc = 0;
    // Value-initialized, so a type whose GUID offset is negative keeps an all-zero GUID.
    NativeTypeInfoDescription type{};
    ok = image.Int(entry + 0x00, &kind) && image.Int(entry + 0x2C, &typeGuid) &&
         image.Int(entry + 0x30, &typeFlags) && image.Int(entry + 0x34, &typeName) &&
         image.Int(entry + 0x38, &typeVersion) && image.Int(entry + 0x3C, &typeDoc) &&
         (typeGuid < 0 || image.Guid(static_cast<size_t>(guids.offset) + typeGuid, &type.guid)) &&
         ReadName(image, names, typeName, &type.name) &&
         ReadString(image, strings, typeDoc, &type.docString);
    // Only the low four bits are the kind: 0x23 gives 3, TKIND_INTERFACE.
    type.kind = static_cast<TYPEKIND>(kind & 0xF);
    type.flags = static_cast<WORD>(typeFlags & 0xFFFF);
    type.majorVersion = static_cast<WORD>(typeVersion & 0xFFFF);
    type.minorVersion = static_cast<WORD>((static_cast<uint32_t>(typeVersion) >> 16) & 0xFFFF);
    lib->m_description.types.push_back(type);
  }
  if (!ok) {
    // Drops the creator's reference, which destroys the half-filled library; the destructor is
    // private, so a plain delete would not compile here.
    lib->Release();
    return nullptr;
  }
  return lib;
}

std::string Narrow(LPCOLESTR text) {
  if (text == nullptr) return std::string();
  // The first call only measures, terminator included. For "abc" it gives 4, the second call
  // writes all 4 bytes, and the resize leaves 3.
  const int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::string();
  std::string out(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], needed, nullptr, nullptr);
  out.resize(static_cast<size_t>(needed) - 1);
  return out;
}

bool ReadTypeLibBytes(const std::string& path, std::vector<BYTE>* bytes) {
  // A library carries its type library as resource TYPELIB 1.
  if (HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(1), "TYPELIB");
    if (resource != nullptr) {
      const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module, resource)));
      // The bytes must be copied before FreeLibrary, since the resource lies in the module's
      // mapping.
      bytes->assign(data, data + SizeofResource(module, resource));
      FreeLibrary(module);
      return true;
    }
    FreeLibrary(module);
  }
  // Reached when the file does not load as a module or has no such resource, as with a bare type
  // library file.
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

// Null marks a system that has no key name here, SYS_MAC among them. Callers must test for it
// before LocaleKey, which passes the result to a %s.
const char* SysKindName(SYSKIND kind) {
  switch (kind) {
    case SYS_WIN16: return "win16";
    case SYS_WIN32: return "win32";
    case SYS_WIN64: return "win64";
    default: return nullptr;
  }
}

// Version numbers are written in hexadecimal, so 10.16 ends the key with \a.10.
std::string VersionKey(REFGUID libid, WORD major, WORD minor) {
  char version[32];
  std::snprintf(version, sizeof version, "\\%x.%x", major, minor);
  return "TypeLib\\" + NativeGuidString(libid) + version;
}

// For LCID 0x409 and SYS_WIN32 the key is 409\win32.
std::string LocaleKey(LCID lcid, SYSKIND kind) {
  char key[32];
  std::snprintf(key, sizeof key, "%x\\%s", lcid, SysKindName(kind));
  return key;
}

// Only ever lowers ok, so a run of calls can share one flag and test it at the end. A null name
// sets the key's default value, and the stored size counts the terminator.
void SetString(HKEY key, const char* subKey, const char* name, const std::string& value, bool* ok) {
  HKEY sub = nullptr;
  if (RegCreateKeyExA(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &sub,
                      nullptr) != ERROR_SUCCESS) {
    *ok = false;
    return;
  }
  if (RegSetValueExA(sub, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1)) != ERROR_SUCCESS) {
    *ok = false;
  }
  RegCloseKey(sub);
}

// Dispatch types always qualify, plain interfaces only with the OLE Automation flag. Unregistering
// uses this test too, so it looks for the same keys.
bool RegistersInterface(const NativeTypeInfoDescription& type) {
  return type.kind == TKIND_DISPATCH ||
         (type.kind == TKIND_INTERFACE && (type.flags & TYPEFLAG_FOLEAUTOMATION) != 0);
}

const char kOleAutomationProxy[] = "{00020424-0000-0000-C000-000000000046}";

}  // namespace

std::string NativeGuidString(REFGUID g) {
  // The text takes 38 characters and a terminator, which fits in 40.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** typeLib) {
  if (typeLib == nullptr || file == nullptr) return E_INVALIDARG;
  *typeLib = nullptr;
  std::vector<BYTE> bytes;
  if (!ReadTypeLibBytes(Narrow(file), &bytes)) return TYPE_E_CANTLOADLIBRARY;
  CNativeTypeLib* lib = ParseMsft(MsftImage(std::move(bytes)));
  if (lib == nullptr) return TYPE_E_CANTLOADLIBRARY;
  *typeLib = lib;
  return S_OK;
}

bool NativeDescribeTypeLib(ITypeLib* typeLib, NativeTypeLibDescription* description) {
  auto* lib = dynamic_cast<CNativeTypeLib*>(typeLib);
  if (lib == nullptr) return false;
  *description = lib->m_description;
  return true;
}

HRESULT RegisterTypeLib(ITypeLib* typeLib, LPCOLESTR fullPath, LPCOLESTR helpDir) {
  auto* lib = dynamic_cast<CNativeTypeLib*>(typeLib);
  if (lib == nullptr || fullPath == nullptr) return E_INVALIDARG;
  const TLIBATTR& attr = lib->m_attr;
  // Refused before the first registry write, so nothing is left half registered for an unsupported
  // system.
  if (SysKindName(attr.syskind) == nullptr) return E_FAIL;
  const std::string path = Narrow(fullPath);

  HKEY version = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, VersionKey(attr.guid, attr.wMajorVerNum, attr.wMinorVerNum).c_str(),
                      0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &version,
                      nullptr) != ERROR_SUCCESS) {
    return TYPE_E_REGISTRYACCESS;
  }
  bool ok = true;
  if (!lib->m_description.docString.empty()) {
    SetString(version, nullptr, nullptr, lib->m_description.docString, &ok);
  }
  SetString(version, LocaleKey(attr.lcid, attr.syskind).c_str(), nullptr, path, &ok);
  SetString(version, "FLAGS", nullptr, std::to_string(attr.wLibFlags), &ok);
  // Without a help directory the platform records the library's own folder.
  std::string dir;
  if (helpDir != nullptr) {
    dir = Narrow(helpDir);
  } else {
    // The path a\b.tlb gives a; a path with no separator gives an empty string.
    dir = path.substr(0, path.find_last_of("\\/") == std::string::npos ? 0 : path.find_last_of("\\/"));
  }
  SetString(version, "HELPDIR", nullptr, dir, &ok);
  RegCloseKey(version);

  char libVersion[32];
  std::snprintf(libVersion, sizeof libVersion, "%x.%x", attr.wMajorVerNum, attr.wMinorVerNum);
  for (const NativeTypeInfoDescription& type : lib->m_description.types) {
    if (!RegistersInterface(type)) continue;
    HKEY key = nullptr;
    const std::string name = "Interface\\" + NativeGuidString(type.guid);
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
      continue;
    }
    // Interface keys are best effort: a failure here or in creating the key does not change the
    // returned result, which covers the library's own keys.
    bool ignored = true;
    SetString(key, nullptr, nullptr, type.name, &ignored);
    SetString(key, "ProxyStubClsid", nullptr, kOleAutomationProxy, &ignored);
    SetString(key, "ProxyStubClsid32", nullptr, kOleAutomationProxy, &ignored);
    SetString(key, "TypeLib", nullptr, NativeGuidString(attr.guid), &ignored);
    SetString(key, "TypeLib", "Version", libVersion, &ignored);
    RegCloseKey(key);
  }
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

HRESULT UnRegisterTypeLib(REFGUID libid, WORD majorVersion, WORD minorVersion, LCID lcid,
                          SYSKIND syskind) {
  if (SysKindName(syskind) == nullptr) return E_INVALIDARG;
  const std::string versionKey = VersionKey(libid, majorVersion, minorVersion);
  const std::string localeKey = LocaleKey(lcid, syskind);

  HKEY version = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, versionKey.c_str(), 0, KEY_READ | KEY_WRITE, &version) !=
      ERROR_SUCCESS) {
    return E_INVALIDARG;
  }
  char path[MAX_PATH * 2];
  DWORD size = sizeof path;
  HKEY locale = nullptr;
  // The path is stored as the default value of the locale key, and it must be read while that key
  // still exists.
  bool havePath = RegOpenKeyExA(version, localeKey.c_str(), 0, KEY_READ, &locale) == ERROR_SUCCESS;
  if (havePath) {
    DWORD type = 0;
    havePath = RegQueryValueExA(locale, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size) ==
                   ERROR_SUCCESS && type == REG_SZ;
    RegCloseKey(locale);
  }
  if (!havePath) {
    RegCloseKey(version);
    return E_INVALIDARG;
  }

  // The interfaces go with the library they came from.
  std::vector<WCHAR> widePath(MAX_PATH * 2);
  MultiByteToWideChar(CP_ACP, 0, path, -1, widePath.data(), static_cast<int>(widePath.size()));
  ITypeLib* typeLib = nullptr;
  // Without the file there is no list of interfaces, so the call gives up before deleting
  // anything.
  if (FAILED(LoadTypeLib(widePath.data(), &typeLib))) {
    RegCloseKey(version);
    return TYPE_E_INVALIDSTATE;
  }
  for (const NativeTypeInfoDescription& type : static_cast<CNativeTypeLib*>(typeLib)->m_description.types) {
    if (!RegistersInterface(type)) continue;
    const std::string name = "Interface\\" + NativeGuidString(type.guid);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) continue;
    // RegDeleteKeyA refuses a key that still has sub-keys, so the children go first.
    RegDeleteKeyA(key, "ProxyStubClsid");
    RegDeleteKeyA(key, "ProxyStubClsid32");
    RegDeleteKeyA(key, "TypeLib");
    RegCloseKey(key);
    RegDeleteKeyA(HKEY_CLASSES_ROOT, name.c_str());
  }
  typeLib->Release();

  RegDeleteKeyA(version, localeKey.c_str());
  // Removes the LCID key if the system just removed was its last. With 409\win64 still present,
  // 409 stays, and the scan below then keeps the version key as well.
  RegDeleteKeyA(version, localeKey.substr(0, localeKey.find('\\')).c_str());
  // Only FLAGS and HELPDIR left: the version, and then the library, go too.
  bool onlyOurs = true;
  char name[256];
  for (DWORD i = 0;; ++i) {
    // The call overwrites length with the size of the name found, so it is reset on each pass.
    DWORD length = sizeof name;
    if (RegEnumKeyExA(version, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (std::strcmp(name, "FLAGS") != 0 && std::strcmp(name, "HELPDIR") != 0) {
      onlyOurs = false;
      break;
    }
  }
  if (onlyOurs) {
    RegDeleteKeyA(version, "FLAGS");
    RegDeleteKeyA(version, "HELPDIR");
    RegCloseKey(version);
    RegDeleteKeyA(HKEY_CLASSES_ROOT, versionKey.c_str());
    // Cutting at the last backslash leaves the library's own key, which survives when another
    // version is still below it.
    RegDeleteKeyA(HKEY_CLASSES_ROOT, versionKey.substr(0, versionKey.rfind('\\')).c_str());
  } else {
    RegCloseKey(version);
  }
  return S_OK;
}
