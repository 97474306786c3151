#include "ObjectMap.h"

#include "ClassFactory.h"
#include "CorvanePPAggregate.h"
#include "CorvanePPObject.h"
#include "Module.h"

const CLSID CLSID_CorvanePP = {
    0x53B95211, 0x7D77, 0x11D2, {0x9F, 0x80, 0x00, 0x10, 0x4B, 0x10, 0x7C, 0x96}};

namespace {

constexpr UINT kRegistryScriptId = 101;

HRESULT UpdateCorvanePPRegistry(BOOL bRegister) {
  return g_module.UpdateRegistryFromResource(kRegistryScriptId, bRegister);
}

HRESULT CreateCorvanePP(IUnknown* outer, REFIID riid, void** ppv) {
  return outer == nullptr ? CCorvanePPObject::CreateInstance(riid, ppv)
                          : CCorvanePPAggregate::CreateInstance(outer, riid, ppv);
}

}  // namespace

ObjectMapEntry g_objectMap[] = {
    {&CLSID_CorvanePP, &UpdateCorvanePPRegistry, &CClassFactory::CreateInstance, &CreateCorvanePP,
     nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};
