// The resources the native library carries: the registry script (REGISTRY
// 101) and the type library (TYPELIB 1), the same bytes as the DLL's.
#pragma once

#include <cstddef>

#include "Platform.h"

extern const NativeResource g_corvaneResources[];
extern const size_t g_corvaneResourceCount;
