// The one place where the two builds differ: the real Windows headers there,
// our own small stand-ins natively. Everything above includes only this.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <urlmon.h>
// A UTF-16 string literal of the platform's wide character type.
#define WSTR(s) L##s
#else
#include "native/WinTypes.h"
#include "native/Com.h"
#include "native/UrlMon.h"
#include "native/Nls.h"
#include "native/OleAuto.h"
#include "native/Dispatch.h"
#include "native/ErrorInfo.h"
#include "native/ComClasses.h"
#include "native/ComPtr.h"
#include "native/MessageBox.h"
#include "native/Sync.h"
#include "native/Module.h"
#include "native/Registry.h"
#include "native/TypeLib.h"
#define WSTR(s) u##s
#endif

#include "ComError.h"
#include "CString.h"
#include "CodePage.h"
