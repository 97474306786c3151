// Native stand-ins for the code page functions. The native ANSI code page is
// 936 (GBK), converted with iconv.
#pragma once

#include "WinTypes.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

BOOL IsDBCSLeadByte(BYTE b);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);

// Whether buffer is likely UTF-16LE text. result is accepted for signature
// compatibility and ignored: every test is applied.
BOOL IsTextUnicode(const void* buffer, int size, int* result);
