// Reads a registry script, its variables already replaced, one piece of the
// grammar at a time; what the pieces do to the registry is the registrar's.
//
// Script: root blocks "ROOT { entries }". An entry is either
//   [ForceRemove|NoRemove] name [= type 'text'] [{ entries }]   a key
//   val name = type 'text'                                      a named value
// with type s (a string) or d (a number, decimal, 0x hex or 0 octal).
// Tokens are separated by white space; a token that starts with a quote runs
// to its closing quote, with '' standing for one quote. Keywords and root
// names compare without regard to case, and never match a quoted token.
#pragma once

#include <string>
#include <vector>

#include "Platform.h"

class CScriptReader {
 public:
  enum class EKeyFlag { kNone, kForceRemove, kNoRemove };

  // Typed data as the registry takes it.
  struct Data {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
  };

  struct Entry {
    enum class EKind { kEnd, kKey, kValue };
    EKind kind = EKind::kEnd;  // kEnd: the block's closing brace
    EKeyFlag flag = EKeyFlag::kNone;
    std::string name;
    Data data;  // of a named value
  };

  // text must outlive the reader. A copy reads on from where the original
  // stood.
  explicit CScriptReader(const std::string& text) : m_text(text) {}

  // The next root block's key, with its opening brace read; S_FALSE at the
  // end of the text.
  HRESULT ReadRoot(HKEY* root);
  // The next entry of a block, or its end.
  HRESULT ReadEntry(Entry* entry);
  // A key's "= type 'text'"; S_FALSE, with nothing read, when none comes next.
  HRESULT ReadDefaultValue(Data* data);
  // Whether a key's block comes next; if so, its opening brace is read.
  bool OpensBlock();
  // Reads past a block whose opening brace has been read, without reading
  // its entries: only its tokens and braces have to be well formed.
  HRESULT SkipBlock();

 private:
  struct Token {
    std::string text;
    bool quoted = false;
    bool Is(const char* word) const;
  };

  // The next token; S_FALSE at the end of the text.
  HRESULT Next(Token* token);
  // The next token, which must exist.
  HRESULT Expect(Token* token);
  // Whether the next token is the keyword word; if so, it is read.
  bool Accept(const char* word);
  // "type text".
  HRESULT ReadData(Data* data);

  const std::string& m_text;
  size_t m_pos = 0;
};
