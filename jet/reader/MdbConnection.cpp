#include "MdbConnection.h"

#include <vector>

#include "JetFileCheck.h"

const IID IID_CMdbConnection = {0x6E0D7A41, 0x51C2, 0x4B8E, {0x9A, 0x11, 0x3C, 0x0E, 0x52, 0x7D, 0x80, 0x01}};

namespace {

const char16_t kProvider[] = u"microsoft.jet.oledb.4.0";

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

std::u16string Trim(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return s.substr(b, e - b);
}

std::u16string LowerAll(std::u16string s) {
  for (char16_t& c : s) c = Lower(c);
  return s;
}

// A value may be quoted with " or '.
std::u16string Unquote(const std::u16string& v) {
  if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
  return v;
}

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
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

}  // namespace

HRESULT CMdbConnection::QueryInterface(REFIID riid, void** ppv) {
  if (ppv != nullptr && IsEqualIID(riid, IID_CMdbConnection)) {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  return TMdbObject::QueryInterface(riid, ppv);
}

HRESULT CMdbConnection::raw_Open(BSTR connectionString, BSTR /*userId*/, BSTR /*password*/, LONG /*options*/) {
  if (m_bOpen) return kAdoObjectOpen;
  if (connectionString == nullptr) return kAdoInvalidArgument;
  std::u16string text(connectionString, SysStringLen(connectionString));
  std::u16string provider, source, dbPassword;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(u';', pos);
    if (end == std::u16string::npos) end = text.size();
    std::u16string part = text.substr(pos, end - pos);
    size_t eq = part.find(u'=');
    if (eq != std::u16string::npos) {
      std::u16string name = LowerAll(Trim(part.substr(0, eq)));
      std::u16string value = Unquote(Trim(part.substr(eq + 1)));
      if (name == u"provider") provider = value;
      else if (name == u"data source") source = value;
      else if (name == u"jet oledb:database password") dbPassword = value;
    }
    pos = end + 1;
  }
  if (LowerAll(provider) != kProvider) return kAdoProviderNotFound;
  if (source.empty()) return E_FAIL;
  std::string path = ToUtf8(source);
  HRESULT hr = CheckJetFile(path, dbPassword);
  if (FAILED(hr)) return hr;
  m_path = path;
  m_bOpen = true;
  return S_OK;
}

HRESULT CMdbConnection::raw_Close() {
  if (!m_bOpen) return kAdoObjectClosed;
  m_bOpen = false;
  m_path.clear();
  return S_OK;
}

HRESULT CMdbConnection::get_State(LONG* state) {
  if (state == nullptr) return E_POINTER;
  *state = m_bOpen ? adStateOpen : adStateClosed;
  return S_OK;
}
