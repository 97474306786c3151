// The registrar on any script and any value of MODULE, against the in-memory
// registry: whatever it is given, a failed registration leaves no key that
// it created.
//
// The input: a flags byte (bits 0-1: which key may not be created, 0 for
// none; bit 2: unregister the script first), a length byte and that many
// bytes of MODULE's value, then the script.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "Platform.h"
#include "RegKey.h"
#include "Registrar.h"

namespace {

const HKEY kRoots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
                       HKEY_CURRENT_CONFIG};

void Collect(HKEY key, const std::string& path, std::set<std::string>& keys) {
  for (DWORD i = 0;; ++i) {
    char name[512];
    DWORD length = sizeof name;
    if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != 0) break;
    const std::string sub = path + "\\" + std::string(name, length);
    keys.insert(sub);
    CRegKey child;
    if (RegOpenKeyExA(key, name, 0, KEY_READ, child.Out()) == 0) Collect(child.Get(), sub, keys);
  }
}

std::set<std::string> Keys() {
  std::set<std::string> keys;
  for (size_t r = 0; r < sizeof kRoots / sizeof kRoots[0]; ++r) {
    Collect(kRoots[r], std::to_string(r), keys);
  }
  return keys;
}

void Create(const char* path, const char* value) {
  CRegKey key;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Out(), nullptr) == 0 &&
      value != nullptr) {
    RegSetValueExA(key.Get(), "", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>(std::string(value).size() + 1));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  const uint8_t flags = at < size ? data[at++] : 0;
  const size_t moduleLength = at < size ? data[at++] : 0;
  const size_t take = moduleLength < size - at ? moduleLength : size - at;
  const std::string module(reinterpret_cast<const char*>(data + at), take);
  at += take;
  const std::string script(reinterpret_cast<const char*>(data + at), size - at);

  NativeRegistryReset();
  // What a machine already has.
  Create("CLSID", nullptr);
  Create("PROTOCOLS\\Filter", nullptr);
  Create("Other", "kept");
  static const char* const kRefused[] = {nullptr, "CLSID\\{53B95211-7D77-11D2-9F80-00104B107C96}\\InprocServer32",
                                         "PROTOCOLS\\Filter\\text/html", "A\\B"};
  if (const char* refused = kRefused[flags & 3]) NativeRegistryRefuseCreate(HKEY_CLASSES_ROOT, refused);

  CRegistrar registrar;
  registrar.AddReplacement("MODULE", module.c_str());
  if (flags & 4) registrar.StringUnregister(script.c_str());

  const std::set<std::string> before = Keys();
  const HRESULT hr = registrar.StringRegister(script.c_str());
  if (FAILED(hr)) {
    for (const std::string& key : Keys()) {
      if (before.count(key) == 0) {
        std::fprintf(stderr, "registrar: failed with 0x%08X and left %s\n",
                     static_cast<unsigned>(hr), key.c_str());
        std::abort();
      }
    }
  } else {
    registrar.StringUnregister(script.c_str());
  }
  NativeRegistryReset();
  return 0;
}
