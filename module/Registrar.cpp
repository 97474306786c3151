/*
 * Runs registry scripts that describe keys and values as nested blocks under a root key. A script
 * is loaded from a resource or passed as a string, has its %name% variables expanded, and is then
 * read token by token while the registry is changed. Registering and unregistering walk the same
 * grammar with different actions. Registration records the keys it creates, and if the run fails
 * RunScript deletes them.
 */
#include "Registrar.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "AsciiCase.h"
#include "LastErrorResult.h"
#include "RegKey.h"

namespace {

constexpr size_t kMaxVariableName = 31;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct RootKeyName {
  const char* shortName;
  const char* longName;
  HKEY key;
};

// Accepts the short or the long form in any case, so hkcr and HKEY_CLASSES_ROOT give the same key;
// null means the name is unknown.
HKEY RootKeyFromName(const std::string& name) {
  static const RootKeyName kRoots[] = {
      {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
      {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {"HKU", "HKEY_USERS", HKEY_USERS},
      {"HKPD", "HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
      {"HKDD", "HKEY_DYN_DATA", HKEY_DYN_DATA},
      {"HKCC", "HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
  };
  for (const RootKeyName& root : kRoots) {
    if (SameAsciiCaseless(name, root.shortName) || SameAsciiCaseless(name, root.longName)) return root.key;
  }
  return nullptr;
}

}  // namespace

// A cursor over the expanded text. Tokens outside quotes end at white space alone: a = s 'x' is
// four tokens, but a='x' is one. The reader keeps a reference, so the text must outlive it.
class CRegistrar::CTokenReader {
 public:
  struct Token {
    std::string text;
    bool quoted = false;
    // A quoted word is never syntax: '{' or 'val' in quotes can serve as a name or as data.
    bool Is(const char* word) const { return !quoted && SameAsciiCaseless(text, word); }
  };

  explicit CTokenReader(const std::string& text) : m_text(text) {}

  // The rest of a value entry after "val": its name, "=" and its typed data.
  HRESULT ValueEntry(Token* name, DWORD* type, std::vector<BYTE>* data) {
    Token equals;
    HRESULT hr = Expect(name);
    if (SUCCEEDED(hr)) hr = Expect(&equals);
    if (FAILED(hr)) return hr;
    if (!equals.Is("=")) return DISP_E_EXCEPTION;
    return ValueData(type, data);
  }

  size_t Position() const { return m_pos; }
  void Seek(size_t position) { m_pos = position; }

  // The next token; S_FALSE at the end of the text.
  HRESULT Next(Token* token) {
    while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
    token->text.clear();
    token->quoted = false;
    if (m_pos >= m_text.size()) return S_FALSE;
    if (m_text[m_pos] == '\'') {
      token->quoted = true;
      for (++m_pos;; ++m_pos) {
        if (m_pos >= m_text.size()) return DISP_E_EXCEPTION;
        if (m_text[m_pos] == '\'') {
          // Two apostrophes stand for one and do not end the token, so 'It''s' yields It's, while
          // '' alone yields an empty quoted token.
          if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\'') {
            token->text += '\'';
            ++m_pos;
            continue;
          }
          ++m_pos;
          return S_OK;
        }
        token->text += m_text[m_pos];
      }
    }
    while (m_pos < m_text.size() && !IsSpace(m_text[m_pos])) token->text += m_text[m_pos++];
    return S_OK;
  }

  // The next token, which must exist.
  HRESULT Expect(Token* token) {
    const HRESULT hr = Next(token);
    // S_FALSE counts as success for FAILED, so the end of the text is turned into a real error
    // here.
    return hr == S_OK ? S_OK : DISP_E_EXCEPTION;
  }

  HRESULT Peek(Token* token) {
    const size_t saved = m_pos;
    const HRESULT hr = Next(token);
    m_pos = saved;
    return hr;
  }

  // "= type text": the data of a value, for the registry.
  HRESULT ValueData(DWORD* type, std::vector<BYTE>* data) {
    Token letter, text;
    HRESULT hr = Expect(&letter);
    if (FAILED(hr)) return hr;
    hr = Expect(&text);
    if (FAILED(hr)) return hr;
    if (letter.Is("s")) {
      *type = REG_SZ;
      // The stored data includes the terminating NUL: the text ab becomes three bytes.
      data->assign(text.text.begin(), text.text.end());
      data->push_back(0);
      return S_OK;
    }
    if (letter.Is("d")) {
      char* end = nullptr;
      // Base 0 lets the prefix choose the base: 16 and 0x10 both give 16, and 010 gives 8.
      const DWORD value = static_cast<DWORD>(std::strtoul(text.text.c_str(), &end, 0));
      // Text such as 12x is refused because the conversion stops at the x. Empty text needs its
      // own test, as it would leave end on the NUL and pass as 0.
      if (text.text.empty() || *end != '\0') return DISP_E_EXCEPTION;
      *type = REG_DWORD;
      data->resize(sizeof value);
      std::memcpy(data->data(), &value, sizeof value);
      return S_OK;
    }
    return DISP_E_EXCEPTION;
  }

  // Reads past "= type text" when it comes next.
  HRESULT SkipOptionalValue() {
    Token token;
    if (Peek(&token) != S_OK || !token.Is("=")) return S_OK;
    Next(&token);
    DWORD type = 0;
    std::vector<BYTE> data;
    // The value is fully parsed even though it is dropped, so a malformed one still fails.
    return ValueData(&type, &data);
  }

  // Reads past a block whose "{" has just been read.
  HRESULT SkipBlockBody() {
    Token token;
    // Depth counts the open blocks: for the rest b { } } it goes 1, 2, 1, 0. A missing brace runs
    // into the end of the text and fails in Expect.
    for (int depth = 1; depth > 0;) {
      const HRESULT hr = Expect(&token);
      if (FAILED(hr)) return hr;
      if (token.Is("{")) ++depth;
      if (token.Is("}")) --depth;
    }
    return S_OK;
  }

 private:
  const std::string& m_text;
  size_t m_pos = 0;
};

HRESULT CRegistrar::AddReplacement(const char* key, const char* item) {
  if (key == nullptr || item == nullptr) return E_INVALIDARG;
  try {
    // Entries are searched in the order they were added, so a second one with the same key has no
    // effect.
    m_replacements.emplace_back(key, item);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Copies the script with each %name% replaced, names matching in any case. Inserted text is not
// scanned again, so a percent sign in a path stays as it is. Two percent signs in a row give one.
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
    // Moves to the closing sign; the loop's own step then goes past it.
    p = close;
    if (name.empty()) {
      *expanded += '%';
      continue;
    }
    // A name of 31 characters is still looked up; one of 32 fails at once, with a different code
    // from an unknown name.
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
  return RunResource(path, id, type, true);
}

HRESULT CRegistrar::ResourceUnregister(const char* path, UINT id, const char* type) {
  return RunResource(path, id, type, false);
}

HRESULT CRegistrar::StringRegister(const char* script) { return RunScript(script, true); }

HRESULT CRegistrar::StringUnregister(const char* script) { return RunScript(script, false); }

HRESULT CRegistrar::RunResource(const char* path, UINT id, const char* type, bool bRegister) {
  // Opened as a data file, the library is mapped for its resources without its DllMain being run.
  HMODULE file = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (file == nullptr) return LastErrorResult();
  std::string script;
  HRESULT hr = S_OK;
  HRSRC resource = FindResourceA(file, MAKEINTRESOURCEA(static_cast<WORD>(id)), type);
  HGLOBAL loaded = resource != nullptr ? LoadResource(file, resource) : nullptr;
  const char* data = loaded != nullptr ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (data == nullptr) {
    // The error is taken before FreeLibrary, which could change the thread's last error.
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
  // data points into the mapped file, so the copy has to be complete by now.
  FreeLibrary(file);
  if (FAILED(hr)) return hr;
  return RunScript(script.c_str(), bRegister);
}

HRESULT CRegistrar::RunScript(const char* script, bool bRegister) {
  // Declared outside the try block, so the list of created keys survives a failed allocation and
  // can still be undone.
  std::vector<CreatedKey> created;
  HRESULT hr;
  try {
    hr = RunBlocks(script, bRegister, created);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  // The unregister rules stop where a block cannot be read and keep what
  // NoRemove names, and blocks before the failing one stay as written: a key
  // that this run created goes all the same.
  if (FAILED(hr)) {
    // Parents are recorded before their children, so going backwards deletes A\B before A.
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
      RecursiveDeleteKey(it->root, it->path.c_str());
    }
  }
  return hr;
}

HRESULT CRegistrar::RunBlocks(const char* script, bool bRegister,
                              std::vector<CreatedKey>& created) {
  std::string text;
  HRESULT hr = ReplaceVariables(script, &text);
  if (FAILED(hr)) return hr;
  CTokenReader reader(text);
  CTokenReader::Token token;
  for (;;) {
    hr = reader.Next(&token);
    // The text may end only here, between blocks; inside one, the same end is an error.
    if (hr == S_FALSE) return S_OK;
    if (FAILED(hr)) return hr;
    HKEY root = token.quoted ? nullptr : RootKeyFromName(token.text);
    if (root == nullptr) return DISP_E_EXCEPTION;
    // Taken before the opening brace, so that the rollback can read the block again from its
    // start.
    const size_t blockStart = reader.Position();
    hr = reader.Expect(&token);
    if (FAILED(hr)) return hr;
    if (!token.Is("{")) return DISP_E_EXCEPTION;
    if (bRegister) {
      hr = RegisterBlock(reader, root, root, std::string(), created);
      if (FAILED(hr)) {
        // Take back what this block wrote so far.
        reader.Seek(blockStart);
        // The rollback's own result is dropped: the caller gets the error that stopped the
        // registration.
        if (reader.Next(&token) == S_OK && token.Is("{")) UnregisterBlock(reader, root);
        return hr;
      }
    } else {
      hr = UnregisterBlock(reader, root);
      if (FAILED(hr)) return hr;
    }
  }
}

// Handles the entries up to the closing brace and calls itself for nested blocks. parent is the
// open key the entries belong to; path is that key's path below root, needed only to record
// created keys.
HRESULT CRegistrar::RegisterBlock(CTokenReader& reader, HKEY root, HKEY parent,
                                  const std::string& path, std::vector<CreatedKey>& created) {
  CTokenReader::Token token;
  for (;;) {
    HRESULT hr = reader.Expect(&token);
    if (FAILED(hr)) return hr;
    if (token.Is("}")) return S_OK;

    if (token.Is("val")) {
      CTokenReader::Token name;
      DWORD type = 0;
      std::vector<BYTE> data;
      hr = reader.ValueEntry(&name, &type, &data);
      if (FAILED(hr)) return hr;
      // A value that cannot be written does not stop registration.
      RegSetValueExA(parent, name.text.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
      continue;
    }

    const bool forceRemove = token.Is("ForceRemove");
    if (forceRemove || token.Is("NoRemove")) {
      hr = reader.Expect(&token);
      if (FAILED(hr)) return hr;
    }
    // A backslash would name several levels at once, but created keys are recorded one level per
    // entry.
    if (token.Is("{") || token.Is("=") || token.text.find('\\') != std::string::npos) {
      return DISP_E_EXCEPTION;
    }
    const std::string& name = token.text;
    // CLSID and TYPELIB hold the entries of other software too, so ForceRemove does not clear them
    // even when a script says so.
    if (forceRemove && !SameAsciiCaseless(name, "CLSID") && !SameAsciiCaseless(name, "TYPELIB")) {
      RecursiveDeleteKey(parent, name.c_str());
    }

    CRegKey key;
    const std::string keyPath = path.empty() ? name : path + "\\" + name;
    // A key that can only be read still counts as existing: it is neither created nor recorded, so
    // a rollback does not take it for one of ours.
    if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS, key.Out()) != ERROR_SUCCESS &&
        RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS) {
      created.push_back(CreatedKey{root, keyPath});  // first, so no creation goes unrecorded
      if (RegCreateKeyExA(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_ALL_ACCESS, nullptr, key.Out(), nullptr) != ERROR_SUCCESS) {
        // Nothing was created, so the record made in advance is withdrawn.
        created.pop_back();
        return DISP_E_EXCEPTION;
      }
    }

    // A separate token is needed for looking ahead, because name refers to the text inside token.
    CTokenReader::Token next;
    if (reader.Peek(&next) == S_OK && next.Is("=")) {
      reader.Next(&next);
      DWORD type = 0;
      std::vector<BYTE> data;
      hr = reader.ValueData(&type, &data);
      if (FAILED(hr)) return hr;
      // The null name selects the key's default value; as with named values, a failed write does
      // not stop registration.
      RegSetValueExA(key.Get(), nullptr, 0, type, data.data(), static_cast<DWORD>(data.size()));
    }
    if (reader.Peek(&next) == S_OK && next.Is("{")) {
      reader.Next(&next);
      hr = RegisterBlock(reader, root, key.Get(), keyPath, created);
      if (FAILED(hr)) return hr;
    }
  }
}

namespace {

// Whether key holds a subkey or a value with a name.
bool HasSubkeysOrNamedValues(HKEY key) {
  DWORD subkeys = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
      subkeys != 0) {
    return true;
  }
  char name[256];
  for (DWORD i = 0;; ++i) {
    // Each call overwrites length with the size of the name it found, so it is set again every
    // time.
    DWORD length = sizeof name;
    const LONG status = RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) return true;  // a name too long for us is still a name
    if (status != ERROR_SUCCESS) return false;
    // An empty name is the key's default value, which does not count; the search goes on.
    if (length != 0) return true;
  }
}

bool HasSubkeys(HKEY key) {
  DWORD subkeys = 0;
  return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
         subkeys != 0;
}

}  // namespace

// Removes what a block describes, from the inside out: a key's nested block is processed before
// the key itself is considered. Values and keys that are already gone are passed over, so a partly
// registered block can be unregistered too.
HRESULT CRegistrar::UnregisterBlock(CTokenReader& reader, HKEY parent) {
  CTokenReader::Token token;
  for (;;) {
    HRESULT hr = reader.Expect(&token);
    if (FAILED(hr)) return hr;
    if (token.Is("}")) return S_OK;

    if (token.Is("val")) {
      CTokenReader::Token name;
      DWORD type = 0;
      std::vector<BYTE> data;
      hr = reader.ValueEntry(&name, &type, &data);
      if (FAILED(hr)) return hr;
      RegDeleteValueA(parent, name.text.c_str());
      continue;
    }

    bool noRemove = false;
    if (token.Is("ForceRemove") || token.Is("NoRemove")) {
      // ForceRemove is accepted here but changes nothing; only NoRemove affects the deletion.
      noRemove = token.Is("NoRemove");
      hr = reader.Expect(&token);
      if (FAILED(hr)) return hr;
    }
    if (token.Is("{") || token.Is("=") || token.text.find('\\') != std::string::npos) {
      return DISP_E_EXCEPTION;
    }
    const std::string name = token.text;

    CRegKey key;
    const bool opened =
        RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS, key.Out()) == ERROR_SUCCESS ||
        RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ, key.Out()) == ERROR_SUCCESS;
    // The default value needs no deletion of its own, but the reader must get past it to see
    // whether a block follows.
    hr = reader.SkipOptionalValue();
    if (FAILED(hr)) return hr;
    CTokenReader::Token next;
    const bool hasBlock = reader.Peek(&next) == S_OK && next.Is("{");
    if (hasBlock) reader.Next(&next);
    if (!opened) {
      // Nothing of what the entry describes exists.
      if (hasBlock) {
        hr = reader.SkipBlockBody();
        if (FAILED(hr)) return hr;
      }
      continue;
    }
    if (hasBlock) {
      // With neither subkeys nor named values, the key has nothing the block could remove, so its
      // text is merely read past.
      hr = HasSubkeysOrNamedValues(key.Get()) ? UnregisterBlock(reader, key.Get())
                                              : reader.SkipBlockBody();
      if (FAILED(hr)) return hr;
    }
    // A key stays if something below it remains, for instance a subkey the script does not
    // mention. NoRemove keeps the key itself, though its block has already been processed.
    if (HasSubkeys(key.Get()) || noRemove) continue;
    key.Close();
    RegDeleteKeyA(parent, name.c_str());
  }
}

// Deletes a key with everything below it, since RegDeleteKeyA refuses a key that has subkeys. A
// child that cannot be deleted is not reported directly, but makes the final call fail, and that
// status is returned.
LONG RecursiveDeleteKey(HKEY parent, const char* name) {
  CRegKey key;
  LONG status = RegOpenKeyExA(parent, name, 0, KEY_ALL_ACCESS, key.Out());
  if (status != ERROR_SUCCESS) return status;
  std::vector<std::string> subkeys;
  char subkey[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof subkey;
    if (RegEnumKeyExA(key.Get(), i, subkey, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    // The names are collected first, because deleting during the enumeration would shift the
    // indexes and skip subkeys.
    subkeys.emplace_back(subkey, length);
  }
  for (const std::string& s : subkeys) RecursiveDeleteKey(key.Get(), s.c_str());
  key.Close();
  return RegDeleteKeyA(parent, name);
}
