// Native stand-in for the modal message box: no window system here, so the
// caption and text go to standard error, converted from the ANSI code page to
// UTF-8, and the box counts as dismissed with OK.
#pragma once

#include "WinTypes.h"

typedef void* HWND;

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
