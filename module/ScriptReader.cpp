/*
 * Parses a registry script with one cursor, m_pos, over m_text. Next cuts the text into tokens;
 * Expect makes the end of the text a failure, and Accept puts the cursor back when its word does
 * not come next. A caller takes a root, then entries until kEnd; after a key it asks for the
 * default value first and the block second, then reads or skips that block. Malformed text gives
 * DISP_E_EXCEPTION.
 */
#include "ScriptReader.h"

#include <cstdlib>
#include <cstring>

#include "AsciiCase.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct RootKeyName {
  const char* shortName;
  const char* longName;
  HKEY key;
};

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

bool CScriptReader::Token::Is(const char* word) const { return !quoted && SameAsciiCaseless(text, word); }

HRESULT CScriptReader::ReadRoot(HKEY* root) {
  Token token;
  HRESULT hr = Next(&token);
  // S_FALSE passes through here, so the text may end before a root name; after one, Expect turns
  // the end into a failure.
  if (hr != S_OK) return hr;
  *root = token.quoted ? nullptr : RootKeyFromName(token.text);
  if (*root == nullptr) return DISP_E_EXCEPTION;
  hr = Expect(&token);
  if (FAILED(hr)) return hr;
  return token.Is("{") ? S_OK : DISP_E_EXCEPTION;
}

HRESULT CScriptReader::ReadEntry(Entry* entry) {
  Token token;
  HRESULT hr = Expect(&token);
  if (FAILED(hr)) return hr;
  if (token.Is("}")) {
    // Only kind is written here, so an Entry used again keeps its older flag, name and data.
    entry->kind = Entry::EKind::kEnd;
    return S_OK;
  }

  if (token.Is("val")) {
    Token name, equals;
    hr = Expect(&name);
    if (SUCCEEDED(hr)) hr = Expect(&equals);
    if (FAILED(hr)) return hr;
    if (!equals.Is("=")) return DISP_E_EXCEPTION;
    entry->kind = Entry::EKind::kValue;
    entry->flag = EKeyFlag::kNone;
    entry->name = std::move(name.text);
    return ReadData(&entry->data);
  }

  // A flag is read before the name, so "NoRemove val" and "NoRemove }" name keys.
  entry->flag = token.Is("ForceRemove") ? EKeyFlag::kForceRemove
                : token.Is("NoRemove")  ? EKeyFlag::kNoRemove
                                        : EKeyFlag::kNone;
  if (entry->flag != EKeyFlag::kNone) {
    hr = Expect(&token);
    if (FAILED(hr)) return hr;
  }
  // Quoting does not excuse a backslash, which in a registry path would reach below this one
  // level; a quoted '{' or '=' does pass as a name.
  if (token.Is("{") || token.Is("=") || token.text.find('\\') != std::string::npos) {
    return DISP_E_EXCEPTION;
  }
  entry->kind = Entry::EKind::kKey;
  entry->name = std::move(token.text);
  return S_OK;
}

HRESULT CScriptReader::ReadDefaultValue(Data* data) {
  if (!Accept("=")) return S_FALSE;
  return ReadData(data);
}

bool CScriptReader::OpensBlock() { return Accept("{"); }

HRESULT CScriptReader::SkipBlock() {
  Token token;
  // The first brace is already read, so depth starts at 1: over "a { } }" it goes 2, 1, 0. Quoted
  // braces do not count.
  for (int depth = 1; depth > 0;) {
    const HRESULT hr = Expect(&token);
    if (FAILED(hr)) return hr;
    if (token.Is("{")) ++depth;
    if (token.Is("}")) --depth;
  }
  return S_OK;
}

// An unquoted token ends only at white space or the end of the text, so "HKCR{" is one token.
HRESULT CScriptReader::Next(Token* token) {
  while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
  token->text.clear();
  token->quoted = false;
  if (m_pos >= m_text.size()) return S_FALSE;
  if (m_text[m_pos] == '\'') {
    token->quoted = true;
    for (++m_pos;; ++m_pos) {
      if (m_pos >= m_text.size()) return DISP_E_EXCEPTION;
      if (m_text[m_pos] == '\'') {
        // Two quotes in a row add one and the loop goes on: 'it''s' gives it's.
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

HRESULT CScriptReader::Expect(Token* token) {
  const HRESULT hr = Next(token);
  return hr == S_OK ? S_OK : DISP_E_EXCEPTION;
}

bool CScriptReader::Accept(const char* word) {
  const size_t start = m_pos;
  Token token;
  if (Next(&token) == S_OK && token.Is(word)) return true;
  // Next may also have failed; going back leaves an unclosed quote for the next read to report.
  m_pos = start;
  return false;
}

HRESULT CScriptReader::ReadData(Data* data) {
  Token letter, text;
  HRESULT hr = Expect(&letter);
  if (FAILED(hr)) return hr;
  hr = Expect(&text);
  if (FAILED(hr)) return hr;
  if (letter.Is("s")) {
    data->type = REG_SZ;
    data->bytes.assign(text.text.begin(), text.text.end());
    // The terminating zero is part of the data: "ab" becomes 3 bytes.
    data->bytes.push_back(0);
    return S_OK;
  }
  if (letter.Is("d")) {
    char* end = nullptr;
    const DWORD value = static_cast<DWORD>(std::strtoul(text.text.c_str(), &end, 0));
    // For empty text strtoul leaves end on the terminator, which would pass as 0, so that case is
    // tested apart; "12z" stops at the z and fails.
    if (text.text.empty() || *end != '\0') return DISP_E_EXCEPTION;
    data->type = REG_DWORD;
    data->bytes.resize(sizeof value);
    std::memcpy(data->bytes.data(), &value, sizeof value);
    return S_OK;
  }
  return DISP_E_EXCEPTION;
}
