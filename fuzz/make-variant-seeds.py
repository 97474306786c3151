#!/usr/bin/env python3
"""Writes the VariantToText seed corpus (layout in VariantFuzzer.cpp)."""
import os
import struct

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "variant")
os.makedirs(out, exist_ok=True)
text = "关键词 keyword".encode("utf-16-le")
values = {
    "i4": (3, struct.pack("<i", -123456) + bytes(12)),
    "r8": (5, struct.pack("<d", 3.14159265358979) + bytes(8)),
    "r8-nan": (5, struct.pack("<Q", 0x7FF8000000000001) + bytes(8)),
    "cy": (6, struct.pack("<q", -12345678) + bytes(8)),
    "cy-min": (6, struct.pack("<q", -(2 ** 63)) + bytes(8)),
    "date": (7, struct.pack("<d", 45000.75) + bytes(8)),
    "date-far": (7, struct.pack("<d", -657434.0) + bytes(8)),
    "bstr": (8, bytes(16)),
    "bstr-null": (8, b"\x01" + bytes(15)),
    "bool": (11, struct.pack("<h", -1) + bytes(14)),
    # Decimal: reserved (the tag), scale, sign, Hi32, Lo64.
    "decimal": (14, struct.pack("<BBIQ", 4, 0x80, 0, 123456789012) + bytes(2)),
    "decimal-big-scale": (14, struct.pack("<BBIQ", 40, 0, 0xFFFFFFFF, 2 ** 64 - 1) + bytes(2)),
    "i8": (20, struct.pack("<q", -(2 ** 63)) + bytes(8)),
    "void": (24, struct.pack("<I", 0xDEADBEEF) + bytes(12)),
    "lpstr": (30, bytes(16)),
    "lpwstr": (31, bytes(16)),
    "unknown": (13, bytes(16)),
    "array-ui1": (0x2011, bytes(16)),
    "array-bstr": (0x2008, bytes(16)),
    "byref-bstr": (0x4008, bytes(16)),
    "byref-variant": (0x400C, bytes(16)),
    "vector-ui1": (0x1011, bytes(16)),
    "reserved-i4": (0x8003, bytes(16)),
    "blob": (65, bytes(16)),
    "illegal": (0xFFFF, bytes(16)),
}
for name, (vt, bits) in values.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(struct.pack("<H", vt) + bits + text)
