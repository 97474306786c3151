// DllRegisterServer and DllUnregisterServer against the in-memory registry:
// what registration writes, what unregistration leaves, and the failures.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "Bstr.h"
#include "RegistryFixture.h"

namespace {

// The directory part of this path, with its trailing slash, is what HELPDIR must hold in the
// expected dump.
const char kLibrary[] = "/opt/corvane/libcorvane.so";
// Both key paths are relative to HKEY_CLASSES_ROOT, which the fixture helpers open them under.
const char kClassKey[] = "CLSID\\{53B95211-7D77-11D2-9F80-00104B107C96}";
const char kTypeLibKey[] = "TypeLib\\{53B95204-7D77-11D2-9F80-00104B107C96}\\1.0";

// Everything registration writes, as the classes root shows it.
const char kRegistered[] =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\CLSID]\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\{53B95211-7D77-11D2-9F80-00104B107C96}]\n"
    "@=\"CorvanePP Class\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\{53B95211-7D77-11D2-9F80-00104B107C96}\\InprocServer32]\n"
    "@=\"/opt/corvane/libcorvane.so\"\n"
    "\"ThreadingModel\"=\"Apartment\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\{53B95211-7D77-11D2-9F80-00104B107C96}\\ProgID]\n"
    "@=\"Corvane.CorvanePP.1\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\{53B95211-7D77-11D2-9F80-00104B107C96}\\Programmable]\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\{53B95211-7D77-11D2-9F80-00104B107C96}\\TypeLib]\n"
    "@=\"{53B95204-7D77-11D2-9F80-00104B107C96}\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\{53B95211-7D77-11D2-9F80-00104B107C96}\\VersionIndependentProgID]\n"
    "@=\"Corvane.CorvanePP\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\Corvane.CorvanePP]\n"
    "@=\"CorvanePP Class\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\Corvane.CorvanePP\\CLSID]\n"
    "@=\"{53B95211-7D77-11D2-9F80-00104B107C96}\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\Corvane.CorvanePP\\CurVer]\n"
    "@=\"Corvane.CorvanePP.1\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\Corvane.CorvanePP.1]\n"
    "@=\"CorvanePP Class\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\Corvane.CorvanePP.1\\CLSID]\n"
    "@=\"{53B95211-7D77-11D2-9F80-00104B107C96}\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\Interface]\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\Interface\\{53B95210-7D77-11D2-9F80-00104B107C96}]\n"
    "@=\"ICorvanePP\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\Interface\\{53B95210-7D77-11D2-9F80-00104B107C96}\\ProxyStubClsid]\n"
    "@=\"{00020424-0000-0000-C000-000000000046}\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\Interface\\{53B95210-7D77-11D2-9F80-00104B107C96}\\ProxyStubClsid32]\n"
    "@=\"{00020424-0000-0000-C000-000000000046}\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\Interface\\{53B95210-7D77-11D2-9F80-00104B107C96}\\TypeLib]\n"
    "@=\"{53B95204-7D77-11D2-9F80-00104B107C96}\"\n"
    "\"Version\"=\"1.0\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\PROTOCOLS]\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\PROTOCOLS\\Filter]\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\PROTOCOLS\\Filter\\text/html]\n"
    "@=\"Corvane HTML MIME Filter\"\n"
    "\"CLSID\"=\"{53B95211-7D77-11D2-9F80-00104B107C96}\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\TypeLib]\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\TypeLib\\{53B95204-7D77-11D2-9F80-00104B107C96}]\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\TypeLib\\{53B95204-7D77-11D2-9F80-00104B107C96}\\1.0]\n"
    "@=\"Corvane 1.0 Type Library\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\TypeLib\\{53B95204-7D77-11D2-9F80-00104B107C96}\\1.0\\0]\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\TypeLib\\{53B95204-7D77-11D2-9F80-00104B107C96}\\1.0\\0\\win32]\n"
    "@=\"/opt/corvane/libcorvane.so\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\TypeLib\\{53B95204-7D77-11D2-9F80-00104B107C96}\\1.0\\FLAGS]\n"
    "@=\"0\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\TypeLib\\{53B95204-7D77-11D2-9F80-00104B107C96}\\1.0\\HELPDIR]\n"
    "@=\"/opt/corvane/\"\n"
    "\n";

// What unregistration leaves: the shared parents.
const char kUnregistered[] =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\CLSID]\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\Interface]\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\PROTOCOLS]\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\PROTOCOLS\\Filter]\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\TypeLib]\n"
    "\n";

// A test calls Attach before DllRegisterServer, because the paths that are written come from the
// attached image. The base fixture detaches it at the end.
class Registration : public RegistryTest {};

// Comparing the whole dump, not single values, also catches a key or value that should not be
// there.
TEST_F(Registration, WritesEveryEntryAndTheTypeLibrary) {
  Attach(kLibrary);
  ASSERT_EQ(S_OK, DllRegisterServer());
  EXPECT_EQ(kRegistered, Dump());
}

// Unregistration must be repeatable: it succeeds when its keys are already gone, and it creates
// nothing while looking for them.
TEST_F(Registration, UnregisterLeavesOnlyTheSharedParents) {
  Attach(kLibrary);
  ASSERT_EQ(S_OK, DllRegisterServer());
  EXPECT_EQ(S_OK, DllUnregisterServer());
  EXPECT_EQ(kUnregistered, Dump());
  // Again, and on a registry that never had anything: nothing changes.
  EXPECT_EQ(S_OK, DllUnregisterServer());
  EXPECT_EQ(kUnregistered, Dump());
  NativeRegistryReset();
  // This dump has no CLSID, Interface, PROTOCOLS or TypeLib key, so it differs from kUnregistered.
  // Comparing with it shows that unregistering does not create the shared parents.
  const std::string empty = Dump();
  EXPECT_EQ(S_OK, DllUnregisterServer());
  EXPECT_EQ(empty, Dump());
}

// Quotes delimit tokens in the registrar script and '' inside a token means one quote. A path
// placed in a token must therefore have its quotes doubled first: it's becomes it''s, and ''here''
// becomes ''''here''''. Without that, ''here'' would come back as 'here' and the lone quote in
// it's would end the token early.
TEST_F(Registration, PathWithQuotesIsWrittenUnchanged) {
  const std::string path = "/opt/it's ''here''/libcorvane.so";
  Attach(path);
  ASSERT_EQ(S_OK, DllRegisterServer());
  EXPECT_EQ(path, Value(std::string(kClassKey) + "\\InprocServer32", nullptr));
  EXPECT_EQ(path, Value(std::string(kTypeLibKey) + "\\0\\win32", nullptr));
  // HELPDIR is the path up to and including the last slash, with its quotes unchanged.
  EXPECT_EQ("/opt/it's ''here''/", Value(std::string(kTypeLibKey) + "\\HELPDIR", nullptr));
  EXPECT_EQ(S_OK, DllUnregisterServer());
  EXPECT_EQ(kUnregistered, Dump());
}

// Registration replaces the text/html key instead of merging into it: the other filter's Extra
// value and its Sub\Deeper subkey disappear along with its CLSID. The text/plain filter beside it
// must come through both registering and unregistering.
TEST_F(Registration, TakesTextHtmlOverFromAnotherFilterAndLeavesOtherFilters) {
  Write("PROTOCOLS\\Filter\\text/html", nullptr, "Another Filter");
  Write("PROTOCOLS\\Filter\\text/html", "CLSID", "{11111111-2222-3333-4444-555555555555}");
  Write("PROTOCOLS\\Filter\\text/html", "Extra", "x");
  Write("PROTOCOLS\\Filter\\text/html\\Sub\\Deeper", nullptr, "y");
  Write("PROTOCOLS\\Filter\\text/plain", "CLSID", "{11111111-2222-3333-4444-555555555555}");
  Attach(kLibrary);
  ASSERT_EQ(S_OK, DllRegisterServer());
  EXPECT_EQ(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CLASSES_ROOT\\PROTOCOLS\\Filter\\text/html]\n"
      "@=\"Corvane HTML MIME Filter\"\n"
      "\"CLSID\"=\"{53B95211-7D77-11D2-9F80-00104B107C96}\"\n\n",
      Dump("PROTOCOLS\\Filter\\text/html"));

  // Unregistering removes text/html whatever class it names by then.
  Write("PROTOCOLS\\Filter\\text/html", "CLSID", "{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(S_OK, DllUnregisterServer());
  EXPECT_FALSE(KeyExists("PROTOCOLS\\Filter\\text/html"));
  EXPECT_EQ("{11111111-2222-3333-4444-555555555555}", Value("PROTOCOLS\\Filter\\text/plain", "CLSID"));
}

// The class key is deleted with everything below it before it is written again, so neither the
// Stray subkey nor the Old value inside InprocServer32 may remain.
TEST_F(Registration, RebuildsTheClassKeyWithoutStraySubkeys) {
  Write(std::string(kClassKey) + "\\Stray\\Deeper", nullptr, "old");
  Write(std::string(kClassKey) + "\\InprocServer32", "Old", "old");
  Write("CLSID\\{00000000-1111-2222-3333-444444444444}", nullptr, "Another class");
  Attach(kLibrary);
  ASSERT_EQ(S_OK, DllRegisterServer());
  // The other class's section is cut out of the dump so that the rest can be compared with the
  // same constant as a registration on an empty registry.
  EXPECT_EQ(kRegistered,
            [] {
              // The other class stays; apart from it, the registry is the registered one.
              std::string dump = Dump();
              const std::string other =
                  "[HKEY_CLASSES_ROOT\\CLSID\\{00000000-1111-2222-3333-444444444444}]\n"
                  "@=\"Another class\"\n\n";
              const size_t at = dump.find(other);
              if (at != std::string::npos) dump.erase(at, other.size());
              return dump;
            }());
}

// Unregistering deletes the subkeys that the script names, but not the class key itself while a
// subkey it does not know is still below it. The kept key also keeps its default value, as the
// expected dump shows. The remaining entries are still processed, so the ProgID and the filter go.
TEST_F(Registration, UnregisterKeepsAClassKeyThatGainedASubkey) {
  Attach(kLibrary);
  ASSERT_EQ(S_OK, DllRegisterServer());
  Write(std::string(kClassKey) + "\\Added", nullptr, "by hand");
  EXPECT_EQ(S_OK, DllUnregisterServer());
  EXPECT_EQ(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CLASSES_ROOT\\CLSID\\{53B95211-7D77-11D2-9F80-00104B107C96}]\n"
      "@=\"CorvanePP Class\"\n\n"
      "[HKEY_CLASSES_ROOT\\CLSID\\{53B95211-7D77-11D2-9F80-00104B107C96}\\Added]\n"
      "@=\"by hand\"\n\n",
      Dump(kClassKey));
  EXPECT_FALSE(KeyExists("Corvane.CorvanePP"));
  EXPECT_FALSE(KeyExists("PROTOCOLS\\Filter\\text/html"));
}

// The failure comes in the middle of the script, after some keys are already written. The caller
// sees the registrar's general DISP_E_EXCEPTION, as for a malformed script, and not the registry's
// own error code.
TEST_F(Registration, KeyThatCannotBeCreatedRollsTheBlockBack) {
  NativeRegistryRefuseCreate(HKEY_CLASSES_ROOT, "CLSID\\{53B95211-7D77-11D2-9F80-00104B107C96}\\InprocServer32");
  Attach(kLibrary);
  EXPECT_EQ(DISP_E_EXCEPTION, DllRegisterServer());
  // The ProgIDs, the half-written class key and CLSID, which this run
  // created, are gone again; the type library was not registered.
  EXPECT_EQ("Windows Registry Editor Version 5.00\n\n", Dump());
}

// When the image carries no type library, registration looks for a file beside it with the same
// base name and the extension .tlb, here libcorvane.tlb for libcorvane.so. The script and the type
// library are separate steps in that order, and a failure of the second does not undo the first.
TEST_F(Registration, TypeLibraryFallsBackToTheTlbFile) {
  // mkdtemp overwrites the six X characters in place, so this must be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/corvane-tlb-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::string library = std::string(dir) + "/libcorvane.so";
  const std::string tlb = std::string(dir) + "/libcorvane.tlb";
  Attach(library, ResourcesWithout("TYPELIB"));

  // Neither in the library nor beside it: the script ran, the type library fails.
  EXPECT_EQ(TYPE_E_CANTLOADLIBRARY, DllRegisterServer());
  // The class key is still there although DllRegisterServer failed: the roll-back covers errors
  // inside the script only.
  EXPECT_EQ(library, Value(std::string(kClassKey) + "\\InprocServer32", nullptr));
  EXPECT_FALSE(KeyExists(kTypeLibKey));

  // The bytes of the resource that was withheld from the image become the file, so the fallback
  // reads the same type library. The stream is a temporary, so it is flushed and closed at the end
  // of the statement, before the next registration opens the file.
  for (const NativeResource& r : AllResources()) {
    if (std::string(r.type) == "TYPELIB") {
      std::ofstream(tlb, std::ios::binary).write(reinterpret_cast<const char*>(r.data), r.size);
    }
  }
  // This second run goes over the entries that the first one left, which must not make it fail.
  EXPECT_EQ(S_OK, DllRegisterServer());
  // The registered path names the .tlb file, not the library, because that is where the type
  // library was found.
  EXPECT_EQ(tlb, Value(std::string(kTypeLibKey) + "\\0\\win32", nullptr));
  EXPECT_EQ(std::string(dir) + "/", Value(std::string(kTypeLibKey) + "\\HELPDIR", nullptr));
  EXPECT_EQ(S_OK, DllUnregisterServer());
  EXPECT_FALSE(KeyExists(kTypeLibKey));
  // The file has to go first, since rmdir removes empty directories only.
  std::remove(tlb.c_str());
  rmdir(dir);
}

// UnRegisterTypeLib is looked up by name at run time, and doing without it is not an error: the
// call returns S_OK, the class entries are removed and the type library's keys simply stay. Hiding
// it after registration leaves the registering half untouched.
TEST_F(Registration, WithoutUnRegisterTypeLibTheTypeLibraryStays) {
  Attach(kLibrary);
  ASSERT_EQ(S_OK, DllRegisterServer());
  NativeHideProc("oleaut32.dll", "UnRegisterTypeLib");
  EXPECT_EQ(S_OK, DllUnregisterServer());
  EXPECT_EQ(kLibrary, Value(std::string(kTypeLibKey) + "\\0\\win32", nullptr));
  EXPECT_FALSE(KeyExists(kClassKey));
}

// The loader's Win32 error reaches the caller as an HRESULT: ERROR_RESOURCE_TYPE_NOT_FOUND is
// 1813, or 0x715, which gives 0x80070715. Unregistering without the script returns S_OK all the
// same, so callers cannot tell from its result that no script was run.
TEST_F(Registration, MissingScriptFailsWithTheLoaderError) {
  Attach(kLibrary, ResourcesWithout("REGISTRY"));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_RESOURCE_TYPE_NOT_FOUND), DllRegisterServer());
  EXPECT_FALSE(KeyExists(kTypeLibKey)) << "the type library is not registered after a script failure";
  EXPECT_EQ(S_OK, DllUnregisterServer());
}

// LoadTypeLib is given the path of the attached image and reads the library from that image's
// resources, so Attach has to come first.
TEST_F(Registration, EmbeddedTypeLibraryDescribesTheLibrary) {
  Attach(kLibrary);
  ITypeLib* lib = nullptr;
  ASSERT_EQ(S_OK, LoadTypeLib(u"/opt/corvane/libcorvane.so", &lib));
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(S_OK, lib->GetLibAttr(&attr));
  EXPECT_EQ("{53B95204-7D77-11D2-9F80-00104B107C96}", NativeGuidString(attr->guid));
  EXPECT_EQ(0U, attr->lcid);
  EXPECT_EQ(SYS_WIN32, attr->syskind);
  EXPECT_EQ(1, attr->wMajorVerNum);
  EXPECT_EQ(0, attr->wMinorVerNum);
  EXPECT_EQ(0, attr->wLibFlags);
  // The attribute block belongs to the type library, so it is handed back before the final
  // Release.
  lib->ReleaseTLibAttr(attr);
  CBstr name, doc;
  // Index -1 asks for the library's own name and description instead of those of one of its types.
  ASSERT_EQ(S_OK, lib->GetDocumentation(-1, name.Out(), doc.Out(), nullptr, nullptr));
  EXPECT_EQ(std::u16string(u"CorvaneLib"), std::u16string(name.Get()));
  EXPECT_EQ(std::u16string(u"Corvane 1.0 Type Library"), std::u16string(doc.Get()));
  NativeTypeLibDescription d;
  ASSERT_TRUE(NativeDescribeTypeLib(lib, &d));
  EXPECT_EQ("CorvaneLib", d.name);
  EXPECT_EQ("Corvane 1.0 Type Library", d.docString);
  // The count is asserted because the checks below index both entries directly.
  ASSERT_EQ(2U, d.types.size());
  EXPECT_EQ(TKIND_COCLASS, d.types[0].kind);
  EXPECT_EQ("CorvanePP", d.types[0].name);
  EXPECT_EQ("CorvanePP Class", d.types[0].docString);
  EXPECT_EQ("{53B95211-7D77-11D2-9F80-00104B107C96}", NativeGuidString(d.types[0].guid));
  EXPECT_EQ(TYPEFLAG_FCANCREATE, d.types[0].flags);
  EXPECT_EQ(TKIND_DISPATCH, d.types[1].kind);
  EXPECT_EQ("ICorvanePP", d.types[1].name);
  EXPECT_EQ("ICorvanePP Interface", d.types[1].docString);
  EXPECT_EQ("{53B95210-7D77-11D2-9F80-00104B107C96}", NativeGuidString(d.types[1].guid));
  EXPECT_EQ(TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE, d.types[1].flags);
  // The types carry version 0.0, independent of the library's 1.0.
  for (const auto& t : d.types) {
    EXPECT_EQ(0, t.majorVersion);
    EXPECT_EQ(0, t.minorVersion);
  }
  lib->Release();
}

}  // namespace

namespace {

// The native library names itself by the file it was loaded from.
TEST(NativeImage, PathOfAnAddressIsTheFullPathOfItsFile) {
  // DllRegisterServer is linked into the test program here, so the file that contains its address
  // is the test executable itself.
  char path[4096];
  ASSERT_TRUE(NativePathOfAddress(reinterpret_cast<const void*>(&DllRegisterServer), path, sizeof path));
  char exe[4096];
  // realpath resolves the /proc link to the real file name, which is the form the function must
  // return.
  ASSERT_NE(nullptr, realpath("/proc/self/exe", exe));
  EXPECT_STREQ(exe, path);
  // A buffer of four bytes cannot hold the path, and the function must report that with false
  // instead of returning a shortened path.
  EXPECT_FALSE(NativePathOfAddress(reinterpret_cast<const void*>(&DllRegisterServer), path, 4));
}

}  // namespace
