// A capture of the store's message boxes, in place of the real box for as
// long as a CMessageBoxCapture lives.
#pragma once

#include <string>
#include <vector>

#include "MessageBoxHook.h"
#include "Platform.h"

struct CapturedBox {
  std::string text;
  std::string caption;
  UINT type;
  bool operator==(const CapturedBox& o) const { return text == o.text && caption == o.caption && type == o.type; }
};

// Replaces the store's message box for its lifetime and records every call.
class CMessageBoxCapture {
 public:
  CMessageBoxCapture();
  ~CMessageBoxCapture();
  CMessageBoxCapture(const CMessageBoxCapture&) = delete;
  CMessageBoxCapture& operator=(const CMessageBoxCapture&) = delete;
  std::vector<CapturedBox> Take();

 private:
  MessageBoxFunction m_previous;
};

// The texts the store shows, from UTF-8, in code page 936.
std::string Gb(const char* utf8);
