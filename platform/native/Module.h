// Native stand-ins for the loader: module handles, a module's file path, its
// resources read as from a data file, exported functions looked up by name,
// and the thread-notification switch of DllMain.
//
// A native image is a path with the resources that the library carries
// embedded; LoadLibraryExA(LOAD_LIBRARY_AS_DATAFILE) finds a registered image
// by its path, as the platform would read the resource section of the file.
#pragma once

#include <cstddef>

#include "WinTypes.h"

struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HRSRC__;
typedef HRSRC__* HRSRC;
typedef void* HGLOBAL;
typedef void (*FARPROC)();

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD MAX_PATH = 260;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

inline LPCSTR MAKEINTRESOURCEA(WORD id) {
  return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id));
}
inline bool IS_INTRESOURCE(LPCSTR name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

// One resource of an image: a named type (such as "REGISTRY") and a number.
struct NativeResource {
  const char* type;
  WORD id;
  const BYTE* data;
  DWORD size;
};

// Maps an image at path carrying resources (copied by reference: they must
// outlive the image). Returns its module handle.
HMODULE NativeLoadImage(const char* path, const NativeResource* resources, size_t count);
// Unmaps an image mapped by NativeLoadImage.
void NativeUnloadImage(HMODULE module);
// The path of the loaded object (shared library or program) holding address.
bool NativePathOfAddress(const void* address, char* path, size_t size);
// Makes GetProcAddress(module named moduleName, procName) fail from now on
// (a system library without the function); nullptrs restore everything.
void NativeHideProc(const char* moduleName, const char* procName);

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
HMODULE LoadLibraryA(LPCSTR fileName);
HMODULE LoadLibraryExA(LPCSTR fileName, HANDLE file, DWORD flags);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
BOOL DisableThreadLibraryCalls(HMODULE module);
