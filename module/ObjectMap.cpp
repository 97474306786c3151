/*
 * Lists the class this library can create, with the functions that register it, make its class
 * object and make its instances. The module walks the table until it meets the null class
 * identifier, so new entries belong before the last one.
 */
#include "ObjectMap.h"

#include "ClassFactory.h"
#include "Corvane_h.h"
#include "CorvanePPAggregate.h"
#include "CorvanePPObject.h"
#include "Module.h"

namespace {

constexpr UINT kRegistryScriptId = 101;

HRESULT UpdateCorvanePPRegistry(BOOL bRegister) {
  return g_module.UpdateRegistryFromResource(kRegistryScriptId, bRegister);
}

HRESULT CreateCorvanePP(IUnknown* outer, REFIID riid, void** ppv) {
  // The outer unknown decides the form: null gives an object with its own count, anything else an
  // aggregate.
  return outer == nullptr ? CCorvanePPObject::CreateInstance(riid, ppv)
                          : CCorvanePPAggregate::CreateInstance(outer, riid, ppv);
}

}  // namespace

ObjectMapEntry g_objectMap[] = {
    {&CLSID_CorvanePP, &UpdateCorvanePPRegistry, &CClassFactory::CreateInstance, &CreateCorvanePP,
     nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};
