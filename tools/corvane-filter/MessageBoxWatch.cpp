#include "MessageBoxWatch.h"

#include "Platform.h"

namespace {

// One watch at a time: the boxes come to a function, not to an object.
std::vector<std::string> g_shown;

std::string Describe(const char* caption, const char* text) {
  return "[" + AnsiToUtf8(caption != nullptr ? caption : "") + "] " +
         AnsiToUtf8(text != nullptr ? text : "");
}

#ifdef _WIN32
HHOOK g_hHook = nullptr;

// A message box is a dialog window; its text is the static control 0xFFFF.
LRESULT CALLBACK WatchWindows(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND window = reinterpret_cast<HWND>(wParam);
    char kind[16] = {}, caption[256] = {}, text[1024] = {};
    GetClassNameA(window, kind, sizeof kind);
    if (std::string(kind) == "#32770") {
      GetWindowTextA(window, caption, sizeof caption);
      GetDlgItemTextA(window, 0xFFFF, text, sizeof text);
      g_shown.push_back(Describe(caption, text));
    }
  }
  return CallNextHookEx(g_hHook, code, wParam, lParam);
}
#endif

}  // namespace

#ifndef _WIN32
// Found by name by the platform's message box: exported from the program.
extern "C" __attribute__((visibility("default"))) int CorvaneHostMessageBox(HWND, LPCSTR text,
                                                                           LPCSTR caption, UINT) {
  g_shown.push_back(Describe(caption, text));
  return IDOK;
}
#endif

CMessageBoxWatch::CMessageBoxWatch() {
  g_shown.clear();
#ifdef _WIN32
  g_hHook = SetWindowsHookExA(WH_CBT, &WatchWindows, nullptr, GetCurrentThreadId());
#endif
}

CMessageBoxWatch::~CMessageBoxWatch() {
#ifdef _WIN32
  if (g_hHook != nullptr) UnhookWindowsHookEx(g_hHook);
  g_hHook = nullptr;
#endif
}

std::vector<std::string> CMessageBoxWatch::Shown() const { return g_shown; }
