// The type library that the DLL carries, read back by the platform's own
// LoadTypeLib: the library, the coclass and the dual interface.
#include <gtest/gtest.h>

#include <string>

#include "Bstr.h"
#include "Corvane_h.h"
#include "LoadedLibrary.h"
#include "Platform.h"

namespace {

// With a length of -1 the conversion counts the terminator as well: "ab" needs 3 characters, and
// the last one is cut off again to leave 2.
std::wstring Wide(const char* text) {
  std::wstring out(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], static_cast<int>(out.size()));
  out.resize(out.size() - 1);
  return out;
}

struct Documentation {
  std::wstring name, doc;
};

// Index -1 stands for the library itself. If the call fails both strings stay empty, so the
// comparison in the test reports it.
Documentation DocumentationOf(ITypeLib* lib, INT index) {
  CBstr name, doc;
  Documentation result;
  if (SUCCEEDED(lib->GetDocumentation(index, name.Out(), doc.Out(), nullptr, nullptr))) {
    // A null BSTR is a valid empty string, but std::wstring must not be built from a null pointer.
    result.name = name.Get() != nullptr ? name.Get() : L"";
    result.doc = doc.Get() != nullptr ? doc.Get() : L"";
  }
  return result;
}

// The pointers info, implemented and typeAttr are used again for the second type, so each is
// released before it is overwritten. An attribute block goes back to the ITypeInfo that supplied
// it, before that object is released.
TEST(TypeLibrary, LoadsFromTheDllWithLibraryCoclassAndDualInterface) {
  ITypeLib* lib = nullptr;
  ASSERT_EQ(S_OK, LoadTypeLib(Wide(LoadedLibrary::Path()).c_str(), &lib));

  TLIBATTR* attr = nullptr;
  ASSERT_EQ(S_OK, lib->GetLibAttr(&attr));
  EXPECT_TRUE(IsEqualGUID(LIBID_CorvaneLib, attr->guid));
  EXPECT_EQ(1, attr->wMajorVerNum);
  EXPECT_EQ(0, attr->wMinorVerNum);
  EXPECT_EQ(0U, attr->lcid);
  // The expected system kind follows the pointer size of the build, as the type library is
  // compiled for the same target as the DLL.
  EXPECT_EQ(sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32, attr->syskind);
  lib->ReleaseTLibAttr(attr);

  Documentation library = DocumentationOf(lib, -1);
  EXPECT_EQ(L"CorvaneLib", library.name);
  EXPECT_EQ(L"Corvane 1.0 Type Library", library.doc);

  // Asserted before the fixed array of two kinds is filled. The dual interface is listed as
  // TKIND_DISPATCH; its TKIND_INTERFACE side is reached further down.
  ASSERT_EQ(2U, lib->GetTypeInfoCount());
  TYPEKIND kinds[2];
  ASSERT_EQ(S_OK, lib->GetTypeInfoType(0, &kinds[0]));
  ASSERT_EQ(S_OK, lib->GetTypeInfoType(1, &kinds[1]));
  EXPECT_EQ(TKIND_COCLASS, kinds[0]);
  EXPECT_EQ(TKIND_DISPATCH, kinds[1]);
  Documentation coclass = DocumentationOf(lib, 0);
  EXPECT_EQ(L"CorvanePP", coclass.name);
  EXPECT_EQ(L"CorvanePP Class", coclass.doc);
  Documentation iface = DocumentationOf(lib, 1);
  EXPECT_EQ(L"ICorvanePP", iface.name);
  EXPECT_EQ(L"ICorvanePP Interface", iface.doc);

  // The coclass: creatable, with ICorvanePP as its default interface.
  ITypeInfo* info = nullptr;
  ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(CLSID_CorvanePP, &info));
  TYPEATTR* typeAttr = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&typeAttr));
  EXPECT_EQ(TYPEFLAG_FCANCREATE, typeAttr->wTypeFlags);
  EXPECT_EQ(1, typeAttr->cImplTypes);
  EXPECT_EQ(0, typeAttr->wMajorVerNum);
  EXPECT_EQ(0, typeAttr->wMinorVerNum);
  info->ReleaseTypeAttr(typeAttr);
  INT implFlags = 0;
  EXPECT_EQ(S_OK, info->GetImplTypeFlags(0, &implFlags));
  // The exact comparison also rules out that the interface is marked as a source or as restricted.
  EXPECT_EQ(IMPLTYPEFLAG_FDEFAULT, implFlags);
  HREFTYPE href = 0;
  ASSERT_EQ(S_OK, info->GetRefTypeOfImplType(0, &href));
  ITypeInfo* implemented = nullptr;
  // An HREFTYPE has meaning only within the type library it came from, so it is resolved through
  // the same info that returned it.
  ASSERT_EQ(S_OK, info->GetRefTypeInfo(href, &implemented));
  ASSERT_EQ(S_OK, implemented->GetTypeAttr(&typeAttr));
  EXPECT_TRUE(IsEqualGUID(IID_ICorvanePP, typeAttr->guid));
  implemented->ReleaseTypeAttr(typeAttr);
  implemented->Release();
  info->Release();

  // The dual interface: dispatchable, with nothing of its own past IDispatch.
  ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(IID_ICorvanePP, &info));
  ASSERT_EQ(S_OK, info->GetTypeAttr(&typeAttr));
  // Only these two flags are checked on the dispatch side; the interface side below is compared in
  // full.
  EXPECT_EQ(TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE,
            typeAttr->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE));
  // Three methods from IUnknown and four from IDispatch make 7.
  EXPECT_EQ(7, typeAttr->cFuncs) << "the inherited IUnknown and IDispatch members";
  EXPECT_EQ(0, typeAttr->cVars);
  info->ReleaseTypeAttr(typeAttr);
  // Index -1 asks a dual dispinterface for its vtable counterpart.
  ASSERT_EQ(S_OK, info->GetRefTypeOfImplType(-1, &href)) << "the interface side of the dual interface";
  ASSERT_EQ(S_OK, info->GetRefTypeInfo(href, &implemented));
  ASSERT_EQ(S_OK, implemented->GetTypeAttr(&typeAttr));
  EXPECT_EQ(TKIND_INTERFACE, typeAttr->typekind);
  EXPECT_EQ(TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE, typeAttr->wTypeFlags);
  // One pointer for each of the 7 methods: 56 bytes in a 64-bit build, 28 in a 32-bit one.
  EXPECT_EQ(7 * sizeof(void*), typeAttr->cbSizeVft);
  implemented->ReleaseTypeAttr(typeAttr);
  implemented->Release();
  info->Release();

  lib->Release();
}

}  // namespace
