// Native stand-ins for COM object creation: CoInitialize with per-thread
// apartments, and a small in-process class table behind CLSIDFromProgID,
// CoCreateInstance and OleRun. Classes are installed by ProgID and CLSID; an
// installation made later hides an earlier one under the same names until it
// is revoked, which is how a test puts a fake in place of a real class.
#pragma once

#include "Com.h"

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER |
                             CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0U);

HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD model);
void CoUninitialize();

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" only.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
// Needs COM initialised on the calling thread, as the platform does.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);
HRESULT OleRun(IUnknown* object);

// Installs factory (one reference taken) under progId and clsid; returns a
// cookie for CoRevokeClass, 0 when the arguments are unusable.
DWORD CoInstallClass(LPCOLESTR progId, REFCLSID clsid, IClassFactory* factory);
void CoRevokeClass(DWORD cookie);
