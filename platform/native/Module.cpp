// The native loader stand-in: a table of mapped images and of the few system
// library functions that our code looks up by name.
#include "Module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AsciiCase.h"

#include "TypeLib.h"

// Three kinds of handle share this type and differ in ownership. A kImage belongs to the loader's
// table and is deleted by NativeUnloadImage; kDataFile and kSystem handles belong to the caller
// and are deleted by FreeLibrary.
struct HINSTANCE__ {
  std::string path;
  std::vector<NativeResource> resources;
  enum Kind { kImage, kDataFile, kSystem } kind;
};

namespace {

struct SystemProc {
  const char* module;
  const char* name;
  FARPROC proc;
};

// Also defines which names count as system modules: IsSystemModule and GetProcAddress both scan
// it. A library needs at least one row here before LoadLibraryA gives out a handle for it.
const SystemProc kSystemProcs[] = {
    {"oleaut32.dll", "UnRegisterTypeLib", reinterpret_cast<FARPROC>(&UnRegisterTypeLib)},
    {"oleaut32.dll", "RegisterTypeLib", reinterpret_cast<FARPROC>(&RegisterTypeLib)},
    {"oleaut32.dll", "LoadTypeLib", reinterpret_cast<FARPROC>(&LoadTypeLib)},
};

// lock guards both members, and is held while the table is searched as well as while it is
// changed.
struct Loader {
  std::mutex lock;
  std::vector<HMODULE> images;
  std::set<std::pair<std::string, std::string>> hidden;  // lower-case module, proc
};

// Lives until the program (or the shared library holding it) goes away.
Loader& TheLoader() {
  static Loader loader;
  return loader;
}

// The extension is optional: "OLEAUT32" matches once ".dll" is appended. A name with a directory
// in front does not match.
bool IsSystemModule(const std::string& name) {
  for (const SystemProc& p : kSystemProcs) {
    if (SameAsciiCaseless(name, p.module) || SameAsciiCaseless(name + ".dll", p.module)) return true;
  }
  return false;
}

}  // namespace

HMODULE NativeLoadImage(const char* path, const NativeResource* resources, size_t count) {
  auto* module = new HINSTANCE__{path, std::vector<NativeResource>(resources, resources + count),
                                 HINSTANCE__::kImage};
  Loader& l = TheLoader();
  std::lock_guard<std::mutex> guard(l.lock);
  l.images.push_back(module);
  return module;
}

void NativeUnloadImage(HMODULE module) {
  Loader& l = TheLoader();
  std::lock_guard<std::mutex> guard(l.lock);
  // Only a handle found in the table is deleted, so null and data file handles are ignored.
  // Resource handles found through the image become invalid with it.
  for (auto it = l.images.begin(); it != l.images.end(); ++it) {
    if (*it == module) {
      l.images.erase(it);
      delete module;
      return;
    }
  }
}

bool NativePathOfAddress(const void* address, char* path, size_t size) {
  Dl_info info;
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || size == 0) return false;
  std::string name = info.dli_fname;
  // The main program reports the name it was started with: use its full path.
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  // readlink writes no terminator, so its result bounds the copy. A name containing a slash is
  // kept and left to realpath.
  if (n > 0 && name.find('/') == std::string::npos) name.assign(exe, static_cast<size_t>(n));
  char full[4096];
  if (realpath(name.c_str(), full) != nullptr) name = full;
  // The terminator needs room too: a path of 10 characters needs a size of at least 11. On failure
  // path is left unwritten.
  if (name.size() >= size) return false;
  std::memcpy(path, name.c_str(), name.size() + 1);
  return true;
}

void NativeHideProc(const char* moduleName, const char* procName) {
  Loader& l = TheLoader();
  std::lock_guard<std::mutex> guard(l.lock);
  if (moduleName == nullptr || procName == nullptr) {
    l.hidden.clear();
  } else {
    // The function name keeps its case because GetProcAddress compares it exactly; the module name
    // must be spelled with its extension, as in kSystemProcs.
    l.hidden.emplace(AsciiLowered(moduleName), procName);
  }
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  std::string path;
  if (module == nullptr) {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path.assign(exe, static_cast<size_t>(n));
  } else {
    path = module->path;
  }
  // Must come before the truncating branch, where size - 1 would wrap around.
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A path of 10 characters with size 8 stores 7 of them and a terminator and returns 8. A
  // complete path returns at most size - 1, so a result equal to size means truncation.
  if (path.size() >= size) {
    std::memcpy(fileName, path.data(), size - 1);
    fileName[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

HMODULE LoadLibraryExA(LPCSTR fileName, HANDLE /*file*/, DWORD flags) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Delegates before taking the lock: LoadLibraryA locks the same non-recursive mutex itself.
  if ((flags & LOAD_LIBRARY_AS_DATAFILE) == 0) return LoadLibraryA(fileName);
  Loader& l = TheLoader();
  std::lock_guard<std::mutex> guard(l.lock);
  for (HMODULE image : l.images) {
    if (image->path == fileName) {
      // A new handle per call, with its own copy of the resource entries, so it outlives the
      // unmapping of the image as long as the resource bytes do.
      return new HINSTANCE__{image->path, image->resources, HINSTANCE__::kDataFile};
    }
  }
  // Any other existing file maps as a data file without resources.
  if (FILE* f = std::fopen(fileName, "rb")) {
    std::fclose(f);
    return new HINSTANCE__{fileName, {}, HINSTANCE__::kDataFile};
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (IsSystemModule(fileName)) return new HINSTANCE__{AsciiLowered(fileName), {}, HINSTANCE__::kSystem};
  Loader& l = TheLoader();
  std::lock_guard<std::mutex> guard(l.lock);
  for (HMODULE image : l.images) {
    // Returns the table's own handle without counting the load; paths must match exactly,
    // including case.
    if (image->path == fileName) return image;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Images stay mapped until NativeUnloadImage; the other handles are ours.
  if (module->kind != HINSTANCE__::kImage) delete module;
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (module == nullptr || procName == nullptr || module->kind != HINSTANCE__::kSystem) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  Loader& l = TheLoader();
  std::lock_guard<std::mutex> guard(l.lock);
  for (const SystemProc& p : kSystemProcs) {
    if (!SameAsciiCaseless(module->path, p.module) && !SameAsciiCaseless(module->path + ".dll", p.module)) continue;
    if (std::strcmp(procName, p.name) != 0) continue;
    // Looks up the table's module name, not the handle's, so a handle opened as "oleaut32" still
    // meets an entry hidden under "oleaut32.dll".
    if (l.hidden.count({AsciiLowered(p.module), p.name}) != 0) break;
    return p.proc;
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  // Supports one combination only: a numeric name, as made by MAKEINTRESOURCEA, with a type given
  // as text.
  if (module == nullptr || name == nullptr || type == nullptr || !IS_INTRESOURCE(name) ||
      IS_INTRESOURCE(type)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  const WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
  bool typeFound = false;
  // Iterates by reference because the returned handle is the address of the entry inside this
  // module's vector; it is valid until the module handle is deleted.
  for (NativeResource& r : module->resources) {
    if (!SameAsciiCaseless(r.type, type)) continue;
    typeFound = true;
    if (r.id == id) return reinterpret_cast<HRSRC>(&r);
  }
  SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

// The resource handle already points at its entry, so the module is not consulted. No copy is
// made: the caller gets the registered bytes themselves, which were declared const.
HGLOBAL LoadResource(HMODULE /*module*/, HRSRC resource) {
  if (resource == nullptr) return nullptr;
  return const_cast<BYTE*>(reinterpret_cast<NativeResource*>(resource)->data);
}

DWORD SizeofResource(HMODULE /*module*/, HRSRC resource) {
  return resource == nullptr ? 0 : reinterpret_cast<NativeResource*>(resource)->size;
}

LPVOID LockResource(HGLOBAL data) { return data; }

BOOL DisableThreadLibraryCalls(HMODULE module) { return module != nullptr ? TRUE : FALSE; }
