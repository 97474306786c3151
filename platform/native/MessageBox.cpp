/*
 * Offers a box to the host's exported function if the process has one; otherwise prints it to
 * standard error and returns IDOK.
 */
#include "MessageBox.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "../CodePage.h"

namespace {

// Looked up once, in the program and every library loaded with it.
HostMessageBoxFunction* HostMessageBox() {
  // A failed lookup is cached too, so a host library loaded after the first box is not noticed.
  static HostMessageBoxFunction* const host =
      reinterpret_cast<HostMessageBoxFunction*>(dlsym(RTLD_DEFAULT, kHostMessageBoxName));
  return host;
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (HostMessageBoxFunction* host = HostMessageBox()) return host(owner, text, caption, type);
  std::string out = "[" + AnsiToUtf8(caption != nullptr ? caption : "") + "] " +
                    AnsiToUtf8(text != nullptr ? text : "") + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
  return IDOK;
}
