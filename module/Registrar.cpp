/*
 * Applies a registry script, from a resource or a string, to write keys and values or to take them
 * away again. RunScript drives a run: RunBlocks expands the %NAME% variables, reads the roots one
 * by one and lets WalkBlock recurse through the block of each. Replacements must be added before
 * the run that uses them. The keys a run creates are recorded in one list passed down the walk,
 * and a failed run deletes them at the end.
 */
#include "Registrar.h"

#include <cstring>
#include <new>

#include "AsciiCase.h"
#include "LastErrorResult.h"
#include "RegKey.h"
#include "ScriptReader.h"

namespace {

constexpr size_t kMaxVariableName = 31;

// Opens parent\name, for writing where it may.
bool OpenKey(HKEY parent, const std::string& name, CRegKey* key) {
  // A key that grants only reading still serves to reach the subkeys below it, so the second open
  // counts as success too.
  return RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS, key->Out()) == ERROR_SUCCESS ||
         RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ, key->Out()) == ERROR_SUCCESS;
}

// name null for the default value.
void SetValue(HKEY key, const char* name, const CScriptReader::Data& data) {
  RegSetValueExA(key, name, 0, data.type, data.bytes.data(), static_cast<DWORD>(data.bytes.size()));
}

bool HasSubkeys(HKEY key) {
  DWORD subkeys = 0;
  return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
         subkeys != 0;
}

// Whether key holds a subkey or a value with a name.
bool HasSubkeysOrNamedValues(HKEY key) {
  if (HasSubkeys(key)) return true;
  char name[256];
  for (DWORD i = 0;; ++i) {
    // The call overwrites length with the name's length, so the buffer size is set afresh each
    // round.
    DWORD length = sizeof name;
    const LONG status = RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) return true;  // a name too long for us is still a name
    if (status != ERROR_SUCCESS) return false;
    // The default value is enumerated with an empty name, so length 0 does not count as a named
    // value.
    if (length != 0) return true;
  }
}

}  // namespace

// A key added twice keeps its first item in effect, since ReplaceVariables stops at the first
// match, ignoring ASCII case.
HRESULT CRegistrar::AddReplacement(const char* key, const char* item) {
  if (key == nullptr || item == nullptr) return E_INVALIDARG;
  try {
    m_replacements.emplace_back(key, item);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Copies the script, putting the replacement for each %NAME%; "%%" yields one percent sign, so
// "50%%" becomes "50%". Replacement text is not scanned again, so a percent sign in a path stays
// as it is. An unclosed or unknown name ends the run.
HRESULT CRegistrar::ReplaceVariables(const char* script, std::string* expanded) const {
  expanded->clear();
  for (const char* p = script; *p != '\0'; ++p) {
    if (*p != '%') {
      *expanded += *p;
      continue;
    }
    const char* close = std::strchr(p + 1, '%');
    if (close == nullptr) return DISP_E_EXCEPTION;
    const std::string name(p + 1, close);
    // Leaves p on the closing sign; the loop's increment then steps past it.
    p = close;
    if (name.empty()) {
      *expanded += '%';
      continue;
    }
    // Tested before the lookup: 31 characters pass, 32 fail even if such a replacement was added.
    if (name.size() > kMaxVariableName) return E_FAIL;
    const std::pair<std::string, std::string>* found = nullptr;
    for (const auto& replacement : m_replacements) {
      if (SameAsciiCaseless(name, replacement.first.c_str())) {
        found = &replacement;
        break;
      }
    }
    if (found == nullptr) return DISP_E_EXCEPTION;
    *expanded += found->second;
  }
  return S_OK;
}

HRESULT CRegistrar::ResourceRegister(const char* path, UINT id, const char* type) {
  return RunResource(path, id, type, EMode::kRegister);
}

HRESULT CRegistrar::ResourceUnregister(const char* path, UINT id, const char* type) {
  return RunResource(path, id, type, EMode::kUnregister);
}

HRESULT CRegistrar::StringRegister(const char* script) { return RunScript(script, EMode::kRegister); }

HRESULT CRegistrar::StringUnregister(const char* script) { return RunScript(script, EMode::kUnregister); }

HRESULT CRegistrar::RunResource(const char* path, UINT id, const char* type, EMode mode) {
  HMODULE file = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (file == nullptr) return LastErrorResult();
  std::string script;
  HRESULT hr = S_OK;
  HRSRC resource = FindResourceA(file, MAKEINTRESOURCEA(static_cast<WORD>(id)), type);
  HGLOBAL loaded = resource != nullptr ? LoadResource(file, resource) : nullptr;
  const char* data = loaded != nullptr ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (data == nullptr) {
    // Taken before FreeLibrary, which may change the thread's last error.
    hr = LastErrorResult();
  } else {
    // The resource carries no terminating NUL: the copy gets one, and nothing
    // past the resource's end is read.
    try {
      script.assign(data, SizeofResource(file, resource));
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    }
  }
  FreeLibrary(file);
  if (FAILED(hr)) return hr;
  return RunScript(script.c_str(), mode);
}

HRESULT CRegistrar::RunScript(const char* script, EMode mode) {
  std::vector<CreatedKey> created;
  HRESULT hr;
  try {
    hr = RunBlocks(script, mode, created);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  // The unregister rules stop where a block cannot be read and keep what
  // NoRemove names, and blocks before the failing one stay as written: a key
  // that this run created goes all the same.
  if (FAILED(hr)) {
    // Newest first, so subkeys go before the parents created ahead of them. A key already gone
    // merely fails to open.
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
      RecursiveDeleteKey(it->root, it->path.c_str());
    }
  }
  return hr;
}

HRESULT CRegistrar::RunBlocks(const char* script, EMode mode, std::vector<CreatedKey>& created) {
  std::string text;
  // The whole script is expanded before any key is touched, so a bad variable leaves the registry
  // unchanged.
  HRESULT hr = ReplaceVariables(script, &text);
  if (FAILED(hr)) return hr;
  CScriptReader reader(text);
  HKEY root = nullptr;
  while ((hr = reader.ReadRoot(&root)) == S_OK) {
    // A copy of the reader at the block's start, so that a failed registration can walk the same
    // block again in unregister mode. The result of that second walk is dropped and the first
    // failure is returned.
    CScriptReader rollBack = reader;
    const Place top{root, root, std::string()};
    hr = WalkBlock(reader, mode, top, created);
    if (FAILED(hr)) {
      // Take back what this block wrote so far.
      if (mode == EMode::kRegister) WalkBlock(rollBack, EMode::kUnregister, top, created);
      return hr;
    }
  }
  // S_FALSE from ReadRoot is the normal end of the script.
  return hr == S_FALSE ? S_OK : hr;
}

// Handles the entries of one block under place.key until its end, calling itself for nested
// blocks. A key's own removal comes after its block, when its subkeys have had their turn.
HRESULT CRegistrar::WalkBlock(CScriptReader& reader, EMode mode, const Place& place,
                              std::vector<CreatedKey>& created) {
  using EKind = CScriptReader::Entry::EKind;
  using EKeyFlag = CScriptReader::EKeyFlag;
  const bool registering = mode == EMode::kRegister;
  for (;;) {
    CScriptReader::Entry entry;
    HRESULT hr = reader.ReadEntry(&entry);
    if (FAILED(hr) || entry.kind == EKind::kEnd) return hr;

    if (entry.kind == EKind::kValue) {
      // A value that cannot be written or deleted does not stop the walk.
      if (registering) {
        SetValue(place.key, entry.name.c_str(), entry.data);
      } else {
        RegDeleteValueA(place.key, entry.name.c_str());
      }
      continue;
    }

    const std::string path = place.path.empty() ? entry.name : place.path + "\\" + entry.name;
    CRegKey key;
    bool opened = true;
    if (registering) {
      hr = CreateKey(place, entry, path, created, &key);
      if (FAILED(hr)) return hr;
    } else {
      opened = OpenKey(place.key, entry.name, &key);
    }

    CScriptReader::Data data;
    // Read in both modes, so that the reader moves past it; only registering writes it.
    hr = reader.ReadDefaultValue(&data);
    if (FAILED(hr)) return hr;
    if (hr == S_OK && registering) SetValue(key.Get(), nullptr, data);

    if (reader.OpensBlock()) {
      // Unregistering reads a block only when its key holds a subkey or a named value.
      const bool enter = registering || (opened && HasSubkeysOrNamedValues(key.Get()));
      hr = enter ? WalkBlock(reader, mode, Place{place.root, key.Get(), path}, created)
                 : reader.SkipBlock();
      if (FAILED(hr)) return hr;
    }

    // RegDeleteKeyA refuses a key with subkeys, so one that still holds some, perhaps put there by
    // others, stays. Remaining values do not hold a key back.
    if (!registering && opened && !HasSubkeys(key.Get()) && entry.flag != EKeyFlag::kNoRemove) {
      key.Close();
      RegDeleteKeyA(place.key, entry.name.c_str());
    }
  }
}

HRESULT CRegistrar::CreateKey(const Place& place, const CScriptReader::Entry& entry,
                              const std::string& path, std::vector<CreatedKey>& created, CRegKey* key) {
  // ForceRemove clears the old tree before the key is made anew. CLSID and TYPELIB are exempt in
  // any case, because the registrations of other components live under them.
  if (entry.flag == CScriptReader::EKeyFlag::kForceRemove && !SameAsciiCaseless(entry.name, "CLSID") &&
      !SameAsciiCaseless(entry.name, "TYPELIB")) {
    RecursiveDeleteKey(place.key, entry.name.c_str());
  }
  // A key that already exists is not recorded, so a failed run does not delete it with the created
  // ones.
  if (OpenKey(place.key, entry.name, key)) return S_OK;
  created.push_back(CreatedKey{place.root, path});  // first, so no creation goes unrecorded
  if (RegCreateKeyExA(place.key, entry.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, key->Out(), nullptr) != ERROR_SUCCESS) {
    // Nothing was created, so the record goes.
    created.pop_back();
    return DISP_E_EXCEPTION;
  }
  return S_OK;
}

// Deletes name and all below it, depth first. Failures among the subkeys are not reported
// themselves, but a subkey left behind makes the final delete fail, and that status is returned.
LONG RecursiveDeleteKey(HKEY parent, const char* name) {
  CRegKey key;
  LONG status = RegOpenKeyExA(parent, name, 0, KEY_ALL_ACCESS, key.Out());
  if (status != ERROR_SUCCESS) return status;
  // Names are gathered before any delete: removing subkey 0 during the enumeration would move
  // subkey 1 into its place, and index 1 would then skip it.
  std::vector<std::string> subkeys;
  char subkey[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof subkey;
    if (RegEnumKeyExA(key.Get(), i, subkey, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    subkeys.emplace_back(subkey, length);
  }
  for (const std::string& s : subkeys) RecursiveDeleteKey(key.Get(), s.c_str());
  key.Close();
  return RegDeleteKeyA(parent, name);
}
