// The registrar: applies a registry script (grammar in ScriptReader.h), after
// replacing its %variables%, in register or unregister mode. One walk reads
// the script in both modes; the mode decides what each entry does:
//   register    opens or creates each key and sets each value; a ForceRemove
//               key (but CLSID and TypeLib) is first deleted with all it
//               holds. NoRemove changes nothing.
//   unregister  deletes each named value, and each key that holds no subkey
//               once its block is done, unless it is NoRemove; it reads a
//               block only when its key holds a subkey or a named value.
//               ForceRemove changes nothing.
// A failed registration takes back its failing root block by the unregister
// rules, as far as that block reads, and deletes every key that it created.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Platform.h"
#include "RegKey.h"
#include "ScriptReader.h"

class CRegistrar {
 public:
  // Defines %key% (names compare without regard to case).
  HRESULT AddReplacement(const char* key, const char* item);

  // Reads the script from resource id of type in the file at path.
  HRESULT ResourceRegister(const char* path, UINT id, const char* type);
  HRESULT ResourceUnregister(const char* path, UINT id, const char* type);
  HRESULT StringRegister(const char* script);
  HRESULT StringUnregister(const char* script);

  // The script with its variables replaced, or the failure.
  HRESULT ReplaceVariables(const char* script, std::string* expanded) const;

 private:
  enum class EMode { kRegister, kUnregister };
  struct CreatedKey {
    HKEY root;
    std::string path;
  };
  // The key a block's entries go under, and its path below root.
  struct Place {
    HKEY root;
    HKEY key;
    std::string path;
  };

  HRESULT RunResource(const char* path, UINT id, const char* type, EMode mode);
  HRESULT RunScript(const char* script, EMode mode);
  HRESULT RunBlocks(const char* script, EMode mode, std::vector<CreatedKey>& created);
  // The one walk over a block whose opening brace has been read; created
  // collects the keys that registering makes.
  static HRESULT WalkBlock(CScriptReader& reader, EMode mode, const Place& place,
                           std::vector<CreatedKey>& created);
  // Registering's step for a key entry: deletes a ForceRemove key first, then
  // opens the key or creates it, recording it at path below place.root.
  static HRESULT CreateKey(const Place& place, const CScriptReader::Entry& entry,
                           const std::string& path, std::vector<CreatedKey>& created, CRegKey* key);

  std::vector<std::pair<std::string, std::string>> m_replacements;
};

// Deletes parent\name with all its subkeys and values, deepest first.
LONG RecursiveDeleteKey(HKEY parent, const char* name);
