// The in-memory registry. Key and value names compare without regard to ASCII
// case and keep the case they were created with; subkeys enumerate in sorted
// order, values in the order they were first set, as on the platform.
#include "Registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "AsciiCase.h"

namespace {

// An empty name stands for the key's default value, which the API reaches with a null or empty
// value name and the dump writes as @. The bytes are kept exactly as given, so a string has a
// terminating NUL only if its caller counted one in.
struct RegValue {
  std::string name;
  DWORD type;
  std::vector<BYTE> data;
};

// A parent owns its children through shared pointers, while the link back up is a plain pointer so
// that the two form no ownership cycle. An open handle can keep a node alive after its parent is
// gone, so parent may be followed only while deleted is false.
struct RegNode {
  std::string name;
  RegNode* parent = nullptr;
  bool deleted = false;
  std::vector<std::shared_ptr<RegNode>> subkeys;  // sorted by upper-case name
  std::vector<RegValue> values;

  std::shared_ptr<RegNode> Find(const std::string& child) const {
    for (const auto& k : subkeys) {
      if (SameAsciiCaseless(k->name, child)) return k;
    }
    return nullptr;
  }
  // The pointer goes into the values vector, so it holds only until a value is added to or removed
  // from this key.
  RegValue* FindValue(const std::string& valueName) {
    for (auto& v : values) {
      if (SameAsciiCaseless(v.name, valueName)) return &v;
    }
    return nullptr;
  }
};

// The one state shared by the whole API. The exported functions take lock before touching the
// tree, and the helpers expect it to be held already. The mutex is not recursive, so an exported
// function that holds it must not call another one that locks.
struct Registry {
  std::mutex lock;
  // Keyed by the numeric value of the predefined handles, 0x80000000 to 0x80000006.
  std::map<uintptr_t, std::shared_ptr<RegNode>> roots;
  std::shared_ptr<RegNode> classesRoot;
  std::set<std::string> refused;  // canonical upper-case paths
};

// Doubles as the test for a predefined handle: null means the value is not one of the seven roots.
const char* RootName(uintptr_t root) {
  switch (root) {
    case 0x80000000U: return "HKEY_CLASSES_ROOT";
    case 0x80000001U: return "HKEY_CURRENT_USER";
    case 0x80000002U: return "HKEY_LOCAL_MACHINE";
    case 0x80000003U: return "HKEY_USERS";
    case 0x80000004U: return "HKEY_PERFORMANCE_DATA";
    case 0x80000005U: return "HKEY_CURRENT_CONFIG";
    case 0x80000006U: return "HKEY_DYN_DATA";
  }
  return nullptr;
}

// Inserts before the first sibling whose upper-case name is greater, which keeps enumeration
// sorted: "beta" added between "Alpha" and "Gamma" lands at index 1. Duplicates are not checked
// here, so the caller must first know that Find fails for this name.
std::shared_ptr<RegNode> AddChild(RegNode& parent, const std::string& name) {
  auto node = std::make_shared<RegNode>();
  node->name = name;
  node->parent = &parent;
  auto at = std::find_if(parent.subkeys.begin(), parent.subkeys.end(),
                         [&](const std::shared_ptr<RegNode>& k) { return AsciiUppered(k->name) > AsciiUppered(name); });
  parent.subkeys.insert(at, node);
  return node;
}

// Builds the empty starting tree. It takes no lock itself: it runs either while the registry is
// being constructed or with the lock already held by a reset.
void Populate(Registry& r) {
  r.roots.clear();
  r.refused.clear();
  // Starts at 0x80000001 because HKEY_CLASSES_ROOT gets no tree of its own; it becomes an alias
  // further down.
  for (uintptr_t root = 0x80000001U; root <= 0x80000006U; ++root) {
    auto node = std::make_shared<RegNode>();
    node->name = RootName(root);
    r.roots[root] = node;
  }
  // The classes root is the machine's Software\Classes.
  auto software = AddChild(*r.roots[0x80000002U], "SOFTWARE");
  r.classesRoot = AddChild(*software, "Classes");
  // Both routes now lead to one node, so a key created under HKEY_CLASSES_ROOT shows at once under
  // HKEY_LOCAL_MACHINE\SOFTWARE\Classes. The node's own name stays "Classes" and its parent is
  // SOFTWARE.
  r.roots[0x80000000U] = r.classesRoot;
}

struct PopulatedRegistry : Registry {
  PopulatedRegistry() { Populate(*this); }
};

// Lives until the program (or the shared library holding it) goes away.
Registry& TheRegistry() {
  // A function-local static is constructed once, on first use, even when several threads arrive
  // together, so callers find the roots already in place.
  static PopulatedRegistry registry;
  return registry;
}

}  // namespace

// What a non-predefined HKEY points to. Sharing ownership of the node lets a handle outlive the
// deletion of its key, and later calls then report ERROR_KEY_DELETED instead of reading freed
// memory. The rights belong to the handle, so two handles on one key can differ.
struct HKEY__ {
  std::shared_ptr<RegNode> node;
  REGSAM access;
};

namespace {

bool IsPredefined(HKEY key) {
  return RootName(reinterpret_cast<uintptr_t>(key)) != nullptr;
}

// The node and access rights behind a handle, or null for a bad handle.
std::shared_ptr<RegNode> Resolve(Registry& r, HKEY key, REGSAM* access) {
  if (key == nullptr) return nullptr;
  // This test must come before any dereference: a predefined handle is a bare number, not an
  // address. Any other non-null value is taken to be a handle from NewHandle that has not been
  // closed.
  if (IsPredefined(key)) {
    *access = KEY_ALL_ACCESS;
    // Populate fills in an entry for each predefined value, so the lookup does not add an empty
    // one.
    return r.roots[reinterpret_cast<uintptr_t>(key)];
  }
  *access = key->access;
  return key->node;
}

std::vector<std::string> SplitPath(LPCSTR path) {
  std::vector<std::string> parts;
  if (path == nullptr) return parts;
  std::string part;
  for (const char* p = path;; ++p) {
    if (*p == '\\' || *p == '\0') {
      // The terminating NUL passes through here too, so the last part is stored before the loop
      // ends.
      if (!part.empty()) parts.push_back(part);
      part.clear();
      if (*p == '\0') break;
    } else {
      part += *p;
    }
  }
  return parts;
}

// Walks up to the root, putting each upper-cased name in front. Because the classes root has a
// parent, HKEY_CLASSES_ROOT\Foo comes out as HKEY_LOCAL_MACHINE\SOFTWARE\CLASSES\FOO, so one
// refusal covers both spellings of the path.
std::string CanonicalPath(const RegNode* node) {
  std::string path;
  for (; node != nullptr; node = node->parent) {
    path = node->parent == nullptr ? AsciiUppered(node->name) + path : "\\" + AsciiUppered(node->name) + path;
  }
  return path;
}

// Flags the whole subtree, since handles may be open on keys at any depth below the node.
void MarkDeleted(RegNode& node) {
  node.deleted = true;
  for (auto& k : node.subkeys) MarkDeleted(*k);
}

HKEY NewHandle(std::shared_ptr<RegNode> node, REGSAM access) {
  // The two WOW64 bits choose a registry view rather than grant a right, and there is a single
  // tree here, so they are not stored. The caller owns the new handle and releases it with
  // RegCloseKey.
  return new HKEY__{std::move(node), access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY)};
}

// On input length is the buffer's capacity including the NUL; on success it becomes the name's
// length without it. "Classes" has 7 characters, so a capacity of 7 gives ERROR_MORE_DATA and 8
// succeeds and returns 7.
LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD length) {
  if (length == nullptr) return ERROR_INVALID_PARAMETER;
  // The length is left untouched on this failure, so the needed size has to come from
  // RegQueryInfoKeyA.
  if (buffer == nullptr || *length <= name.size()) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *length = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Supports the usual two calls: with null data it reports the size and succeeds, then the caller
// passes a buffer that large. The type is written even when the buffer turns out too small.
LONG CopyData(const RegValue& v, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (type != nullptr) *type = v.type;
  if (size == nullptr) return data == nullptr ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
  const DWORD needed = static_cast<DWORD>(v.data.size());
  if (data != nullptr && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (data != nullptr && needed != 0) std::memcpy(data, v.data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

// The node behind an open handle, refused when the handle is unknown or its key deleted.
LONG LiveKey(Registry& r, HKEY key, REGSAM* access, std::shared_ptr<RegNode>& node) {
  node = Resolve(r, key, access);
  if (node == nullptr) return ERROR_INVALID_HANDLE;
  return node->deleted ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

// Moves node down the path in place. When a part is missing node ends up null, so it must not be
// used after an error.
LONG WalkToSubKey(std::shared_ptr<RegNode>& node, LPCSTR subKey) {
  for (const std::string& part : SplitPath(subKey)) {
    node = node->Find(part);
    if (node == nullptr) return ERROR_FILE_NOT_FOUND;
  }
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM desired, PHKEY result) {
  // The result is set to null before anything else can fail, so a caller never finds a stale
  // handle in it after an error.
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  REGSAM access = 0;
  std::shared_ptr<RegNode> node;
  if (LONG error = LiveKey(r, key, &access, node)) return error;
  // With a null or empty subKey the walk goes nowhere, and the call yields a second, independent
  // handle on the same key, carrying the rights asked for now.
  if (LONG error = WalkToSubKey(node, subKey)) return error;
  *result = NewHandle(node, desired);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD /*reserved*/, LPSTR /*keyClass*/,
                     DWORD /*options*/, REGSAM desired, LPSECURITY_ATTRIBUTES /*security*/,
                     PHKEY result, LPDWORD disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  REGSAM access = 0;
  std::shared_ptr<RegNode> node;
  if (LONG error = LiveKey(r, key, &access, node)) return error;
  bool created = false;
  // Opens the parts that exist and adds those that do not. If a later part is refused, keys
  // already added on the way stay: with A\B refused, creating A\B\C in an empty tree fails but
  // leaves A behind.
  for (const std::string& part : SplitPath(subKey)) {
    std::shared_ptr<RegNode> next = node->Find(part);
    if (next == nullptr) {
      // The right is needed only when a part is missing, and it is the starting handle's right
      // that counts at each level. A path that already exists opens without it.
      if ((access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
      if (r.refused.count(CanonicalPath(node.get()) + "\\" + AsciiUppered(part)) != 0) {
        return ERROR_ACCESS_DENIED;
      }
      next = AddChild(*node, part);
      created = true;
    }
    node = next;
  }
  // One added part is enough to report a new key, even when the parts above it existed.
  if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(node, desired);
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD /*reserved*/, DWORD type, const BYTE* data,
                    DWORD size) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  REGSAM access = 0;
  std::shared_ptr<RegNode> node;
  if (LONG error = LiveKey(r, key, &access, node)) return error;
  if ((access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  const std::string name = valueName != nullptr ? valueName : "";
  std::vector<BYTE> bytes(data, data + size);
  // Overwriting keeps the value's place in the enumeration and the case of its first name; only
  // type and bytes change.
  if (RegValue* v = node->FindValue(name)) {
    v->type = type;
    v->data = std::move(bytes);
  } else {
    node->values.push_back(RegValue{name, type, std::move(bytes)});
  }
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD /*reserved*/, LPDWORD type, LPBYTE data,
                      LPDWORD size) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  REGSAM access = 0;
  std::shared_ptr<RegNode> node;
  if (LONG error = LiveKey(r, key, &access, node)) return error;
  if ((access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  const RegValue* v = node->FindValue(valueName != nullptr ? valueName : "");
  if (v == nullptr) return ERROR_FILE_NOT_FOUND;
  return CopyData(*v, type, data, size);
}

// An empty subKey names the handle's own key, so that key is the one deleted. Handles still open
// on it stay valid to close, but other calls on them give ERROR_KEY_DELETED.
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  REGSAM access = 0;
  std::shared_ptr<RegNode> node;
  if (LONG error = LiveKey(r, key, &access, node)) return error;
  if (LONG error = WalkToSubKey(node, subKey)) return error;
  // A root cannot go, and a key goes only once its subkeys have gone.
  if (node->parent == nullptr || node == r.classesRoot) return ERROR_ACCESS_DENIED;
  if (!node->subkeys.empty()) return ERROR_ACCESS_DENIED;
  RegNode* parent = node->parent;
  MarkDeleted(*node);
  // The local shared pointer keeps the node alive once the parent lets go of it, which the next
  // statement relies on.
  parent->subkeys.erase(std::find(parent->subkeys.begin(), parent->subkeys.end(), node));
  // A handle may hold this node longer than the parent exists, so the back link is cut before it
  // can dangle.
  node->parent = nullptr;
  return ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY key, LPCSTR valueName) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  REGSAM access = 0;
  std::shared_ptr<RegNode> node;
  if (LONG error = LiveKey(r, key, &access, node)) return error;
  if ((access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  const std::string name = valueName != nullptr ? valueName : "";
  for (auto it = node->values.begin(); it != node->values.end(); ++it) {
    if (SameAsciiCaseless(it->name, name)) {
      node->values.erase(it);
      return ERROR_SUCCESS;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD /*reserved*/,
                   LPSTR /*keyClass*/, LPDWORD classLength, PFILETIME lastWriteTime) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  REGSAM access = 0;
  std::shared_ptr<RegNode> node;
  if (LONG error = LiveKey(r, key, &access, node)) return error;
  if ((access & KEY_ENUMERATE_SUB_KEYS) == 0) return ERROR_ACCESS_DENIED;
  // Indexes follow the current order and are not a snapshot. After the subkey at index 0 is
  // deleted the next one moves to 0, so a loop that deletes as it goes must keep asking for the
  // same index.
  if (index >= node->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  if (classLength != nullptr) *classLength = 0;
  if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{0, 0};
  return CopyName(node->subkeys[index]->name, name, nameLength);
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD /*reserved*/,
                   LPDWORD type, LPBYTE data, LPDWORD dataLength) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  REGSAM access = 0;
  std::shared_ptr<RegNode> node;
  if (LONG error = LiveKey(r, key, &access, node)) return error;
  if ((access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (index >= node->values.size()) return ERROR_NO_MORE_ITEMS;
  const RegValue& v = node->values[index];
  // The name goes first: if it does not fit, type and data are left alone. If only the data is too
  // small, the name has already been delivered when ERROR_MORE_DATA comes back.
  LONG status = CopyName(v.name, name, nameLength);
  if (status != ERROR_SUCCESS) return status;
  return CopyData(v, type, data, dataLength);
}

LONG RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classLength, LPDWORD /*reserved*/,
                      LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                      LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                      LPDWORD securityDescriptor, PFILETIME lastWriteTime) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  REGSAM access = 0;
  std::shared_ptr<RegNode> node;
  if (LONG error = LiveKey(r, key, &access, node)) return error;
  if ((access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (keyClass != nullptr && classLength != nullptr && *classLength > 0) keyClass[0] = '\0';
  if (classLength != nullptr) *classLength = 0;
  // These maxima leave out the terminating NUL for names, so a buffer for RegEnumKeyExA or
  // RegEnumValueA needs one character more. They stay 0 for a key without subkeys or values.
  DWORD longestKey = 0, longestName = 0, longestData = 0;
  for (const auto& k : node->subkeys) longestKey = std::max<DWORD>(longestKey, k->name.size());
  for (const auto& v : node->values) {
    longestName = std::max<DWORD>(longestName, v.name.size());
    longestData = std::max<DWORD>(longestData, v.data.size());
  }
  if (subKeys != nullptr) *subKeys = static_cast<DWORD>(node->subkeys.size());
  if (maxSubKeyLength != nullptr) *maxSubKeyLength = longestKey;
  if (maxClassLength != nullptr) *maxClassLength = 0;
  if (values != nullptr) *values = static_cast<DWORD>(node->values.size());
  if (maxValueNameLength != nullptr) *maxValueNameLength = longestName;
  if (maxValueLength != nullptr) *maxValueLength = longestData;
  if (securityDescriptor != nullptr) *securityDescriptor = 0;
  if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  // Predefined handles were never allocated, so closing one succeeds and does nothing; it remains
  // usable.
  if (IsPredefined(key)) return ERROR_SUCCESS;
  delete key;
  return ERROR_SUCCESS;
}

void NativeRegistryReset() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  // Open handles keep their (now detached) nodes alive and see them deleted.
  for (auto& root : r.roots) MarkDeleted(*root.second);
  Populate(r);
}

namespace {

// In .reg text a backslash and a quote inside quotes each take a backslash in front, so C:\a is
// written as C:\\a.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

void DumpValue(const RegValue& v, std::string& out) {
  out += v.name.empty() ? "@" : "\"" + Escape(v.name) + "\"";
  out += '=';
  if (v.type == REG_SZ) {
    std::string text(v.data.begin(), v.data.end());
    // The stored bytes usually include the terminating NUL, and the text is cut at the first one
    // so that it does not end up in the dump.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    out += "\"" + Escape(text) + "\"";
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    // Sixteen bytes are enough: "dword:" and eight digits take 15 with the NUL, and so does the
    // longest "hex(%x):" prefix.
    char buffer[16];
    DWORD d;
    std::memcpy(&d, v.data.data(), 4);
    std::snprintf(buffer, sizeof buffer, "dword:%08x", d);
    out += buffer;
  } else {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, v.type == REG_BINARY ? "hex:" : "hex(%x):", v.type);
    out += buffer;
    for (size_t i = 0; i < v.data.size(); ++i) {
      // The comma goes before each byte but the first, so 01 02 03 becomes 01,02,03 and empty data
      // leaves the bare prefix.
      std::snprintf(buffer, sizeof buffer, i == 0 ? "%02x" : ",%02x", v.data[i]);
      out += buffer;
    }
  }
  out += "\n";
}

// Writes a key before its subkeys, depth first. Without the header the top key's own values are
// left out too, since .reg values need a key line above them.
void DumpKey(const RegNode& node, const std::string& path, bool withHeader, std::string& out) {
  if (withHeader) {
    out += "[" + path + "]\n";
    for (const auto& v : node.values) DumpValue(v, out);
    out += "\n";
  }
  for (const auto& k : node.subkeys) DumpKey(*k, path + "\\" + k->name, true, out);
}

}  // namespace

std::string NativeRegistryDump(HKEY root, const char* subKey) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  std::string out = "Windows Registry Editor Version 5.00\n\n";
  // An unknown root or a subKey that does not exist gives just the file heading, not an error.
  const char* rootName = RootName(reinterpret_cast<uintptr_t>(root));
  if (rootName == nullptr) return out;
  std::shared_ptr<RegNode> node = r.roots[reinterpret_cast<uintptr_t>(root)];
  std::string path = rootName;
  for (const std::string& part : SplitPath(subKey)) {
    node = node->Find(part);
    if (node == nullptr) return out;
    // The path takes the stored spelling rather than the caller's, so the output does not depend
    // on how subKey was typed.
    path += "\\" + node->name;
  }
  // A bare root gets no section of its own; a dump of a named subKey starts with that key.
  DumpKey(*node, path, subKey != nullptr && *subKey != '\0', out);
  return out;
}

void NativeRegistryRefuseCreate(HKEY root, const char* path) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  const char* rootName = RootName(reinterpret_cast<uintptr_t>(root));
  if (rootName == nullptr) return;
  // Built the same way as the path RegCreateKeyExA looks up, so the two match whatever the case
  // and whichever classes root spelling is used. A key that already exists still opens, because
  // refusals are checked only for missing parts.
  std::string canonical = CanonicalPath(r.roots[reinterpret_cast<uintptr_t>(root)].get());
  for (const std::string& part : SplitPath(path)) canonical += "\\" + AsciiUppered(part);
  r.refused.insert(canonical);
}
