#!/usr/bin/python3
"""Checks the exports and resources of Corvane.DLL: check_pe.py DLL RGS VERSION"""
import sys

import pefile

dll, rgs, version = sys.argv[1], sys.argv[2], sys.argv[3]
parts = [int(p) for p in version.split(".")] + [0, 0, 0]
version_ms, version_ls = parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]
version_text = ", ".join(str(p) for p in parts[:4]).encode()  # "1, 0, 0, 1"
pe = pefile.PE(dll)
failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: got {got!r}, expected {expected!r}")


exports = pe.DIRECTORY_ENTRY_EXPORT
check("export-table name", pe.get_string_at_rva(exports.struct.Name), b"Corvane.DLL")
check("exports by ordinal", [(e.ordinal, e.name) for e in exports.symbols],
      [(1, b"DllCanUnloadNow"), (2, b"DllGetClassObject"),
       (3, b"DllRegisterServer"), (4, b"DllUnregisterServer")])


def resource(type_name, ident):
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if (t.name and str(t.name) == type_name) or t.id == type_name:
            for entry in t.directory.entries:
                if entry.id == ident:
                    langs = entry.directory.entries
                    data = langs[0].data.struct
                    return [l.id for l in langs], pe.get_data(data.OffsetToData, data.Size)
    return None, None


langs, script = resource("REGISTRY", 101)
check("REGISTRY 101 languages", langs, [1033])
with open(rgs, "rb") as f:
    check("REGISTRY 101 bytes (CR LF, tabs, no NUL)", script, f.read())
langs, tlb = resource("TYPELIB", 1)
check("TYPELIB 1 languages", langs, [1033])
check("TYPELIB 1 signature", tlb[:4] if tlb else None, b"MSFT")
is64 = pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]
check("TYPELIB 1 target system", (tlb[0x14] & 0xF) if tlb else None, 3 if is64 else 1)

langs, _ = resource(16, 1)
check("version block languages", langs, [1033])
fixed = pe.VS_FIXEDFILEINFO[0]
check("fixed part", (fixed.FileVersionMS, fixed.FileVersionLS, fixed.ProductVersionMS,
                     fixed.ProductVersionLS, fixed.FileFlagsMask, fixed.FileFlags,
                     fixed.FileOS, fixed.FileType, fixed.FileSubtype),
      (version_ms, version_ls, version_ms, version_ls, 0x3F, 0, 4, 2, 0))
strings, translation = None, None
for info in pe.FileInfo[0]:
    for table in getattr(info, "StringTable", []):
        strings = (table.LangID, list(table.entries.items()))
    for var in getattr(info, "Var", []):
        translation = var.entry
if strings:
    check("string table", strings[0], b"040904B0")
    keys = [k for k, _ in strings[1]]
    values = dict(strings[1])
    check("string keys in order", keys,
          [b"CompanyName", b"FileDescription", b"FileVersion", b"InternalName",
           b"LegalCopyright", b"OriginalFilename", b"ProductName", b"ProductVersion",
           b"OLESelfRegister"])
    for key, value in [(b"CompanyName", b""), (b"FileDescription", b"Corvane Module"),
                       (b"FileVersion", version_text), (b"InternalName", b"Corvane"),
                       (b"OriginalFilename", b"Corvane.DLL"), (b"ProductName", b"Corvane Module"),
                       (b"ProductVersion", version_text), (b"OLESelfRegister", b"")]:
        check(key.decode(), values.get(key), value)
else:
    failures.append("no string table")
check("translation", translation, {b"Translation": "0x0409 0x04b0"})

for f in failures:
    print("FAIL", f)
print("checked", dll, "-", "failed" if failures else "ok")
sys.exit(1 if failures else 0)
