// The registrar: applies a registry script, after replacing its %variables%,
// in register or unregister mode.
//
// Script: root blocks "ROOT { entries }". An entry is either
//   [ForceRemove|NoRemove] name [= type 'text'] [{ entries }]   a key
//   val name = type 'text'                                      a named value
// Tokens are separated by white space; a token that starts with a quote runs
// to its closing quote, with '' standing for one quote.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Platform.h"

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
  class CTokenReader;

  HRESULT RunResource(const char* path, UINT id, const char* type, bool bRegister);
  HRESULT RunScript(const char* script, bool bRegister);
  HRESULT RegisterBlock(CTokenReader& reader, HKEY parent);
  HRESULT UnregisterBlock(CTokenReader& reader, HKEY parent);

  std::vector<std::pair<std::string, std::string>> m_replacements;
};

// Deletes parent\name with all its subkeys and values, deepest first.
LONG RecursiveDeleteKey(HKEY parent, const char* name);
