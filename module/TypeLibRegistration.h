// The module's type library: found in the library itself or, failing that, in
// a ".tlb" file beside it; registered with its folder as help directory.
#pragma once

#include <string>

#include "Platform.h"

// Loads the type library of module; path receives where it loaded from.
HRESULT LoadModuleTypeLib(HINSTANCE module, ITypeLib** typeLib, std::basic_string<OLECHAR>* path);
HRESULT RegisterModuleTypeLib(HINSTANCE module);
// Removes the registration through oleaut32's UnRegisterTypeLib, looked up at
// run time; stops quietly where anything is missing.
HRESULT UnregisterModuleTypeLib(HINSTANCE module);
