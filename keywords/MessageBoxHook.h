// The message box the keyword store shows its warnings with. A test replaces
// it to see the calls; nothing else changes it.
#pragma once

#include "Platform.h"

typedef int(WINAPI* MessageBoxFunction)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// MessageBoxA unless replaced.
extern MessageBoxFunction g_pfnMessageBox;
