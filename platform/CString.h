// The narrow string of the ANSI code page, and a growable array of them. Both
// builds use this one: mingw-w64 has no class library that offers it.
#pragma once

#include <string>
#include <vector>

class CString {
 public:
  CString() = default;
  CString(const char* text) : m_text(text != nullptr ? text : "") {}
  CString(const char* bytes, size_t length) : m_text(bytes, length) {}

  int GetLength() const { return static_cast<int>(m_text.size()); }
  bool IsEmpty() const { return m_text.empty(); }
  void Empty() { m_text.clear(); }
  const char* GetString() const { return m_text.c_str(); }
  operator const char*() const { return m_text.c_str(); }

  CString& operator=(const char* text) {
    m_text = text != nullptr ? text : "";
    return *this;
  }
  CString& operator+=(const CString& other) {
    m_text += other.m_text;
    return *this;
  }
  CString& operator+=(const char* text) {
    if (text != nullptr) m_text += text;
    return *this;
  }
  CString& operator+=(char ch) {
    m_text += ch;
    return *this;
  }
  friend CString operator+(CString a, const CString& b) { return a += b; }
  friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
  friend bool operator!=(const CString& a, const CString& b) { return a.m_text != b.m_text; }

  // Byte offset of the first occurrence of sub at or after start, trying only
  // character boundaries of the ANSI code page; -1 when absent. An empty sub is
  // found at the start of any text that is not empty.
  int Find(const char* sub, int start = 0) const;

  // Remove leading / trailing white space (0x09..0x0D, 0x20), walking whole
  // characters, so a double-byte character is never split or tested by halves.
  CString& TrimLeft();
  CString& TrimRight();

  // printf-style formatting; replaces the content.
  void Format(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

 private:
  std::string m_text;
};

class CStringArray {
 public:
  int GetSize() const { return static_cast<int>(m_items.size()); }
  int GetCount() const { return GetSize(); }
  bool IsEmpty() const { return m_items.empty(); }
  const CString& GetAt(int index) const { return m_items[index]; }
  const CString& operator[](int index) const { return m_items[index]; }
  CString& operator[](int index) { return m_items[index]; }
  int Add(const CString& item) {
    m_items.push_back(item);
    return GetSize() - 1;
  }
  void RemoveAll() { m_items.clear(); }

 private:
  std::vector<CString> m_items;
};
