// The registrar on scripts of its own: variable replacement, the grammar and
// its errors, and the register and unregister rules.
#include <string>
#include <vector>

#include "Registrar.h"
#include "RegistryFixture.h"

namespace {

// ReplaceVariables copies a replacement into the text as it stands: the doubled quote in
// C:\it''s.dll is still doubled afterwards, and it is the script parser that later reads '' as one
// quote. Names are limited to 31 characters; one more gives E_FAIL, while an unknown name or an
// unclosed % gives DISP_E_EXCEPTION.
TEST(RegistrarVariables, ReplacesNamesAndReportsBadOnes) {
  const std::string name31(31, 'N');
  const std::string name32(32, 'N');
  struct Case {
    const char* what;
    std::string script;
    HRESULT expected;
    std::string text;
  } cases[] = {
      {"a defined variable", "a %MODULE% b", S_OK, "a C:\\it''s.dll b"},
      {"names compare without case", "%module%%Module%", S_OK, "C:\\it''s.dll" "C:\\it''s.dll"},
      {"%% stands for one %", "100%% and %%%%", S_OK, "100% and %%"},
      {"a 31-character name", "%" + name31 + "%", S_OK, "long"},
      {"a 32-character name", "%" + name32 + "%", E_FAIL, ""},
      {"a name that is not a variable", "%NOPE%", DISP_E_EXCEPTION, ""},
      {"a % that is not closed", "50% off", DISP_E_EXCEPTION, ""},
  };
  CRegistrar registrar;
  ASSERT_EQ(S_OK, registrar.AddReplacement("Module", "C:\\it''s.dll"));
  ASSERT_EQ(S_OK, registrar.AddReplacement(name31.c_str(), "long"));
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(c.expected, registrar.ReplaceVariables(c.script.c_str(), &text)) << c.what;
    // The output string is compared only on success, so its content after a failure is left open.
    if (c.expected == S_OK) {
      EXPECT_EQ(c.text, text) << c.what;
    }
  }
}

const char kDumpHeader[] = "Windows Registry Editor Version 5.00\n\n";

class Registrar : public RegistryTest {
 protected:
  // A key written before the run and, when name or data is given, one string
  // value in it.
  struct Written {
    const char* path;
    const char* name;
    const char* data;
  };
  static void WriteAll(const std::vector<Written>& keys) {
    for (const Written& k : keys) Write(k.path, k.name, k.data);
  }
};

TEST_F(Registrar, MalformedScriptsFailAndRollBack) {
  // The roll-back reads the block again by the unregister rules, as far as it
  // can read the block itself; every key the run created goes in any case.
  struct Case {
    const char* what;
    const char* script;
    const char* left;
  } cases[] = {
      {"a root that is not predefined", "HKXX { A }", ""},
      {"a quoted root", "'HKCR' { A }", ""},
      {"a root without its block", "HKCR A { }", ""},
      {"a variable that is not defined", "HKCR { A = s '%UNDEFINED%' }", ""},
      {"a backslash in a key name", "HKCR { A { 'B\\C' } }", ""},
      {"a value entry without =", "HKCR { A { val V s 'x' } }", ""},
      {"the text ends inside a block", "HKCR { A { B = s 'x'", ""},
      {"a quote that is not closed", "HKCR { A = s 'x }", ""},
      {"an unknown type letter", "HKCR { A = q 'x' }", ""},
  };
  for (const Case& c : cases) {
    NativeRegistryReset();
    CRegistrar registrar;
    EXPECT_EQ(DISP_E_EXCEPTION, registrar.StringRegister(c.script)) << c.what;
    EXPECT_EQ(std::string("Windows Registry Editor Version 5.00\n\n") + c.left, Dump()) << c.what;
  }
  // Unregistering reads only the blocks of keys that exist.
  Write("A", "Named", "x");
  CRegistrar registrar;
  EXPECT_EQ(DISP_E_EXCEPTION, registrar.StringUnregister("HKCR { A = s 'x' { val V s 'x' } }"));
  EXPECT_EQ(DISP_E_EXCEPTION, registrar.StringUnregister("HKCR { A"));
  EXPECT_EQ(S_OK, registrar.StringUnregister("HKCR { B = s 'x' { val V s 'x' } }"));
}

TEST_F(Registrar, FailedRegistrationRemovesTheKeysItCreatedAndKeepsTheOthers) {
  struct Case {
    const char* what;
    std::vector<Written> before;
    const char* refused;  // a key that cannot be created, or null
    const char* script;
    const char* after;
  } cases[] = {
      {"an unknown type deep in nested blocks",
       {{"A\\Existing", "V", "x"}},
       nullptr,
       "HKCR { A { Existing { New { Deeper { Deepest = q 'x' } } } } }",
       "[HKEY_CLASSES_ROOT\\A]\n\n[HKEY_CLASSES_ROOT\\A\\Existing]\n\"V\"=\"x\"\n\n"},
      {"a d value that is not a number",
       {{"A\\Existing", "V", "x"}},
       nullptr,
       "HKCR { A { Existing { New { Deeper = d '12x' } } } }",
       "[HKEY_CLASSES_ROOT\\A]\n\n[HKEY_CLASSES_ROOT\\A\\Existing]\n\"V\"=\"x\"\n\n"},
      {"a quote never closed in a value deep in nested blocks",
       {{"A\\Existing", "V", "x"}},
       nullptr,
       "HKCR { A { Existing { New { val V = s 'x } } } }",
       "[HKEY_CLASSES_ROOT\\A]\n\n[HKEY_CLASSES_ROOT\\A\\Existing]\n\"V\"=\"x\"\n\n"},
      {"nested blocks never closed",
       {{"A\\Existing", "V", "x"}},
       nullptr,
       "HKCR { A { Existing { New { Newer }",
       "[HKEY_CLASSES_ROOT\\A]\n\n[HKEY_CLASSES_ROOT\\A\\Existing]\n\"V\"=\"x\"\n\n"},
      {"a key refused under a NoRemove parent, after a default and a named value",
       {{"P\\Old", nullptr, "old"}},
       "P\\Mine\\Deep\\Deeper",
       "HKCR { NoRemove P { Mine = s 'm' { Deep { val V = s 'v' Deeper } } } }",
       "[HKEY_CLASSES_ROOT\\P]\n\n[HKEY_CLASSES_ROOT\\P\\Old]\n@=\"old\"\n\n"},
      {"a failure after ForceRemove children were created",
       {{"P\\Other", nullptr, ""}},
       nullptr,
       "HKCR { NoRemove P { ForceRemove Mine { Sub } Bad = q 'x' } }",
       "[HKEY_CLASSES_ROOT\\P]\n\n[HKEY_CLASSES_ROOT\\P\\Other]\n\n"},
      {"a named value written to a key that was there",
       {{"A\\Keep", nullptr, ""}},
       nullptr,
       "HKCR { A { val V = s 'new' } Bad = q 'x' }",
       "[HKEY_CLASSES_ROOT\\A]\n\n[HKEY_CLASSES_ROOT\\A\\Keep]\n\n"},
      {"a failure in a later root block",
       {{"Kept\\Old", nullptr, ""}},
       nullptr,
       "HKCR { First { Second } } HKCR { Kept { Third = q 'x' } }",
       "[HKEY_CLASSES_ROOT\\Kept]\n\n[HKEY_CLASSES_ROOT\\Kept\\Old]\n\n"},
  };
  for (const Case& c : cases) {
    NativeRegistryReset();
    WriteAll(c.before);
    if (c.refused != nullptr) NativeRegistryRefuseCreate(HKEY_CLASSES_ROOT, c.refused);
    CRegistrar registrar;
    EXPECT_EQ(DISP_E_EXCEPTION, registrar.StringRegister(c.script)) << c.what;
    EXPECT_EQ(std::string(kDumpHeader) + c.after, Dump()) << c.what;
  }
}

TEST_F(Registrar, UnregisterRemovesWhatTheScriptNamesAsFarAsItReads) {
  struct Case {
    const char* what;
    std::vector<Written> before;
    const char* script;
    HRESULT expected;
    const char* after;
  } cases[] = {
      {"a NoRemove parent stays as it is, its ForceRemove children and their values go",
       {{"P", nullptr, "p"}, {"P\\Mine", "V", "v"}, {"P\\Mine\\Sub", nullptr, ""},
        {"P\\Flag", nullptr, ""}, {"P\\Other", nullptr, ""}},
       "HKCR { NoRemove P = s 'from the script' { ForceRemove Mine = s 'm' { val V = s 'v' Sub } "
       "ForceRemove Flag } }",
       S_OK,
       "[HKEY_CLASSES_ROOT\\P]\n@=\"p\"\n\n[HKEY_CLASSES_ROOT\\P\\Other]\n\n"},
      {"a NoRemove child keeps its parent",
       {{"A\\B", nullptr, ""}},
       "HKCR { A { NoRemove B } }",
       S_OK,
       "[HKEY_CLASSES_ROOT\\A]\n\n[HKEY_CLASSES_ROOT\\A\\B]\n\n"},
      {"a key holding only its default value goes without its block being read",
       {{"A", nullptr, "x"}},
       "HKCR { A { B = q 'not read' } }",
       S_OK,
       ""},
      {"the block of an absent key is passed over, a quoted brace in it is a name",
       {{"Gone", nullptr, ""}},
       "HKCR { Absent { val V s 'not a value entry' '{' } Gone }",
       S_OK,
       ""},
      {"a quote never closed in the block of an absent key",
       {{"Gone", nullptr, ""}},
       "HKCR { Gone Absent { 'open } }",
       DISP_E_EXCEPTION,
       ""},
      {"a quote never closed names no key",
       {{"Kept", nullptr, ""}},
       "HKCR { 'Kept",
       DISP_E_EXCEPTION,
       "[HKEY_CLASSES_ROOT\\Kept]\n\n"},
      {"an unknown type stops the walk where it stands",
       {{"A", "V", "x"}, {"B", nullptr, ""}},
       "HKCR { B A { val V = q 'x' } }",
       DISP_E_EXCEPTION,
       "[HKEY_CLASSES_ROOT\\A]\n\"V\"=\"x\"\n\n"},
      {"a root block never closed",
       {{"A\\B", nullptr, ""}},
       "HKCR { A { B }",
       DISP_E_EXCEPTION,
       ""},
  };
  for (const Case& c : cases) {
    NativeRegistryReset();
    WriteAll(c.before);
    CRegistrar registrar;
    EXPECT_EQ(c.expected, registrar.StringUnregister(c.script)) << c.what;
    EXPECT_EQ(std::string(kDumpHeader) + c.after, Dump()) << c.what;
  }
}

// One script covers the spelling rules: roots and keywords match in any case, roots have long and
// short names, and tabs and CRLF separate tokens. A quoted 'val' is a key name and not the
// keyword, so it becomes a subkey. The d type accepts hexadecimal, so '0x10' is stored as 16 and
// dumped as dword:00000010.
TEST_F(Registrar, QuotedTokensKeywordsAndRoots) {
  CRegistrar registrar;
  ASSERT_EQ(S_OK, registrar.StringRegister(
                      "hkey_classes_root {\r\n\tnoremove 'It''s a key' = S 'a ''b'''\r\n\t{\r\n"
                      "\t\tVAL 'the value' = s 'with  spaces'\r\n\t\tNum = d '0x10'\r\n\t\t'val' = s 'a key'\r\n"
                      "\t}\r\n}\r\nHKCU { Software { Corvane } }"));
  EXPECT_EQ(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CLASSES_ROOT\\It's a key]\n"
      "@=\"a 'b'\"\n"
      "\"the value\"=\"with  spaces\"\n\n"
      "[HKEY_CLASSES_ROOT\\It's a key\\Num]\n"
      "@=dword:00000010\n\n"
      "[HKEY_CLASSES_ROOT\\It's a key\\val]\n"
      "@=\"a key\"\n\n",
      Dump());
  // Dump shows the classes root alone, so the key made under HKCU needs a dump of its own.
  EXPECT_TRUE(NativeRegistryDump(HKEY_CURRENT_USER).find("[HKEY_CURRENT_USER\\Software\\Corvane]") !=
              std::string::npos);
}

// ForceRemove deletes a key with its subkeys before creating it again, which is why Mine\Old goes
// and Mine\New appears. CLSID and TypeLib are exempt, in any case (the script says clsid), since
// deleting them would take every other registered class and library along.
TEST_F(Registrar, ForceRemoveSparesClsidAndTypeLib) {
  Write("CLSID\\{00000000-1111-2222-3333-444444444444}", nullptr, "Another class");
  Write("TypeLib\\{00000000-1111-2222-3333-444444444444}", nullptr, "Another library");
  Write("Mine\\Old", nullptr, "old");
  CRegistrar registrar;
  ASSERT_EQ(S_OK, registrar.StringRegister(
                      "HKCR { ForceRemove clsid { } ForceRemove TypeLib { } ForceRemove Mine { New } }"));
  EXPECT_TRUE(KeyExists("CLSID\\{00000000-1111-2222-3333-444444444444}"));
  EXPECT_TRUE(KeyExists("TypeLib\\{00000000-1111-2222-3333-444444444444}"));
  EXPECT_FALSE(KeyExists("Mine\\Old"));
  EXPECT_TRUE(KeyExists("Mine\\New"));
}

// Kept survives through NoRemove while its listed children go. Other and Emptied hold nothing but
// the values that the script names, so they are deleted once those are removed. Missing and Absent
// have no keys, and their nested blocks are passed over without an error.
TEST_F(Registrar, UnregisterSkipsWhatIsMissingAndKeepsNoRemove) {
  Write("Kept\\Gone", nullptr, "x");
  Write("Kept\\Other", "Named", "x");
  Write("Emptied", "V", "x");
  CRegistrar registrar;
  ASSERT_EQ(S_OK, registrar.StringUnregister(
                      "HKCR { NoRemove Kept { Gone Missing { Deeper { val X = s 'y' } } Other = s 'x' "
                      "{ val Named = s 'x' } } Emptied { val V = s 'x' } Absent = s 'z' { A { B } } }"));
  EXPECT_EQ(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CLASSES_ROOT\\Kept]\n\n",
      Dump());
}

}  // namespace
