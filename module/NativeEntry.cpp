// What the platform's loader does for a DLL, done for the shared library: map
// its image with the resources it carries, then run DllMain at load and at
// unload. And the one export the shared library has beyond the DLL's four.
#include <new>

#include "EmbeddedResources.h"
#include "Exports.h"
#include "Keywords.h"

namespace {

HMODULE g_image = nullptr;

__attribute__((constructor)) void AttachLibrary() {
  char path[MAX_PATH * 4];
  if (!NativePathOfAddress(reinterpret_cast<const void*>(&AttachLibrary), path, sizeof path)) {
    path[0] = '\0';
  }
  g_image = NativeLoadImage(path, g_corvaneResources, g_corvaneResourceCount);
  DllMain(g_image, DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void DetachLibrary() {
  DllMain(g_image, DLL_PROCESS_DETACH, nullptr);
  NativeUnloadImage(g_image);
  g_image = nullptr;
}

}  // namespace

extern "C" HRESULT CorvaneUseKeywordList(const char* const* keywords, int count) {
  if (count < 0 || (count > 0 && keywords == nullptr)) return E_INVALIDARG;
  try {
    CStringArray list;
    for (int i = 0; i < count; ++i) list.Add(CString(keywords[i]));
    return UseKeywordList(list);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
