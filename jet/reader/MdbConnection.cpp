#include "MdbConnection.h"

#include <map>
#include <vector>

#include "AsciiCase.h"
#include "ComErrorInfo.h"
#include "JetFileCheck.h"

const IID IID_CMdbConnection = {0x6E0D7A41, 0x51C2, 0x4B8E, {0x9A, 0x11, 0x3C, 0x0E, 0x52, 0x7D, 0x80, 0x01}};

namespace {

const char16_t kProvider[] = u"microsoft.jet.oledb.4.0";

std::u16string Trim(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return s.substr(b, e - b);
}

bool Space(char16_t c) { return c == u' ' || c == u'\t'; }

// Splits a connection string into its keywords (lower case) and values.
// Unquoted values end at ';' and lose their outer white space; a value in
// double or single quotes keeps all it holds, with a doubled quote standing
// for one. false for a quote left open or text after a closing quote.
bool ParseConnectionString(const std::u16string& text, std::map<std::u16string, std::u16string>& out) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(u';', pos);
    size_t eq = text.find(u'=', pos);
    // In "abc;x=1" the first semicolon comes before the first equals sign, so "abc" is skipped and
    // parsing goes on at x.
    if (eq == std::u16string::npos || (end != std::u16string::npos && end < eq)) {
      // A part without '=' names nothing.
      if (end == std::u16string::npos) break;
      pos = end + 1;
      continue;
    }
    const std::u16string name = AsciiLowered(Trim(text.substr(pos, eq - pos)));
    pos = eq + 1;
    while (pos < text.size() && Space(text[pos])) ++pos;
    std::u16string value;
    if (pos < text.size() && (text[pos] == u'"' || text[pos] == u'\'')) {
      const char16_t quote = text[pos++];
      for (;;) {
        if (pos >= text.size()) return false;
        if (text[pos] == quote) {
          // The doubled quote must be tested before the closing one. The value "a""b" yields a"b,
          // and a semicolon between the quotes is kept as text.
          if (pos + 1 < text.size() && text[pos + 1] == quote) {
            value.push_back(quote);
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        value.push_back(text[pos++]);
      }
      while (pos < text.size() && Space(text[pos])) ++pos;
      if (pos < text.size() && text[pos] != u';') return false;
    } else {
      end = text.find(u';', pos);
      if (end == std::u16string::npos) end = text.size();
      value = Trim(text.substr(pos, end - pos));
      pos = end;
    }
    // A keyword given twice keeps its last value.
    out[name] = value;
    if (pos < text.size()) ++pos;  // the ';'
  }
  return true;
}

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // A surrogate pair is joined into one character and its second half skipped: D83D DE00
      // becomes U+1F600, written as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Every failure says why, or clears what an earlier one left: a caller
// reads the thread's error information after any failed call.
HRESULT Fail(HRESULT hr, const std::string& why) { return ReportComError(hr, IID_Connection15, why); }

}  // namespace

HRESULT CMdbConnection::QueryInterface(REFIID riid, void** ppv) {
  if (ppv != nullptr && IsEqualIID(riid, IID_CMdbConnection)) {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  return TErrorInfoObject::QueryInterface(riid, ppv);
}

HRESULT CMdbConnection::raw_Open(BSTR connectionString, BSTR /*userId*/, BSTR /*password*/, LONG /*options*/) {
  if (m_bOpen) return Fail(kAdoObjectOpen, "the connection is open already");
  if (connectionString == nullptr) return Fail(kAdoInvalidArgument, "no connection string");
  std::map<std::u16string, std::u16string> values;
  if (!ParseConnectionString(std::u16string(connectionString, SysStringLen(connectionString)), values)) {
    return Fail(kAdoInvalidArgument, "the connection string cannot be read: a quote left open, or text after a closing one");
  }
  const std::u16string& provider = values[u"provider"];
  const std::u16string& source = values[u"data source"];
  const std::u16string& dbPassword = values[u"jet oledb:database password"];
  if (!SameAsciiCaseless(provider, kProvider)) {
    return Fail(kAdoProviderNotFound, "the provider " + ToUtf8(provider) + " cannot be found");
  }
  if (source.empty()) return Fail(E_FAIL, "the connection string names no data source");
  std::string path = ToUtf8(source);
  std::string why;
  HRESULT hr = CheckJetFile(path, dbPassword, why);
  if (FAILED(hr)) return Fail(hr, why);
  m_path = path;
  m_bOpen = true;
  return S_OK;
}

HRESULT CMdbConnection::raw_Close() {
  if (!m_bOpen) return Fail(kAdoObjectClosed, "the connection is closed");
  m_bOpen = false;
  m_path.clear();
  return S_OK;
}

HRESULT CMdbConnection::get_State(LONG* state) {
  if (state == nullptr) return Fail(E_POINTER, std::string());
  *state = m_bOpen ? adStateOpen : adStateClosed;
  return S_OK;
}
