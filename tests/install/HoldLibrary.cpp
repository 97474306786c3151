// Keeps a library loaded until standard input ends, as a browser keeps its
// MIME filter: the file is then in use and cannot be replaced or deleted.
//   hold_library DLL     prints "loaded" once the library is in
#include <windows.h>

#include <cstdio>
#include <memory>

namespace {

struct CFreeLibrary {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using CLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, CFreeLibrary>;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: hold_library DLL\n", stderr);
    return 2;
  }
  CLibrary library(LoadLibraryW(argv[1]));
  if (!library) {
    std::fprintf(stderr, "hold_library: cannot load the library (error %lu)\n", GetLastError());
    return 1;
  }
  std::puts("loaded");
  std::fflush(stdout);
  char line[64];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
  }
  return 0;
}
