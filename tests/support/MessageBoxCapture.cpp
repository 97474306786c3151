/*
 * Puts a recorder in the global message box pointer for a capture's lifetime; the boxes go to one
 * mutex-guarded list shared by the whole process.
 */
#include "MessageBoxCapture.h"

#include <mutex>

namespace {
std::mutex g_boxLock;
std::vector<CapturedBox> g_boxes;

int WINAPI CaptureBox(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  std::lock_guard<std::mutex> hold(g_boxLock);
  g_boxes.push_back(CapturedBox{text, caption, type});
  return IDOK;
}
}  // namespace

CMessageBoxCapture::CMessageBoxCapture() : m_previous(g_pfnMessageBox) {
  Take();
  g_pfnMessageBox = &CaptureBox;
}

CMessageBoxCapture::~CMessageBoxCapture() { g_pfnMessageBox = m_previous; }

// Swapping under the lock empties the shared list, so each call returns what came since the last.
std::vector<CapturedBox> CMessageBoxCapture::Take() {
  std::lock_guard<std::mutex> hold(g_boxLock);
  std::vector<CapturedBox> out;
  out.swap(g_boxes);
  return out;
}

std::string Gb(const char* utf8) {
  std::string ansi;
  Utf8ToAnsi(utf8, ansi);
  return ansi;
}
