// The library's entry point and its four exports; natively, one more.
#pragma once

#include "Platform.h"

extern "C" {
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
HRESULT WINAPI DllCanUnloadNow();
HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
HRESULT WINAPI DllRegisterServer();
HRESULT WINAPI DllUnregisterServer();
#ifndef _WIN32
// For a host that loads the keyword list itself, through the store's loader,
// and has told its user of a failure (the driver): puts keywords (count
// strings of the ANSI code page) in force in place of the library's
// once-only load, before any filter starts. UseKeywordList's answers;
// E_INVALIDARG for no array.
HRESULT CorvaneUseKeywordList(const char* const* keywords, int count);
#endif
}
