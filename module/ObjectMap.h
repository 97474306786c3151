// The object map: the table of the library's creatable classes, ended by an
// entry whose class identifier is null.
#pragma once

#include "Platform.h"

// Creates an object of the class: plain without an outer unknown, aggregated
// with one.
typedef HRESULT (*InstanceCreator)(IUnknown* outer, REFIID riid, void** ppv);

struct ObjectMapEntry {
  const CLSID* pclsid;
  // Applies the class's registry script in register (TRUE) or unregister mode.
  HRESULT (*pfnUpdateRegistry)(BOOL bRegister);
  // Creates the class object bound to an instance creator.
  HRESULT (*pfnGetClassObject)(InstanceCreator creator, REFIID riid, void** ppv);
  InstanceCreator pfnCreateInstance;
  // The cached class object; null until the first request. Accessed atomically.
  IUnknown* pCF;
  // Classes with a description are registered elsewhere; null for ours.
  const char* (*pfnGetObjectDescription)();
};

extern ObjectMapEntry g_objectMap[];
