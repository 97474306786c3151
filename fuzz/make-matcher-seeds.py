#!/usr/bin/env python3
"""Writes the matcher's seed corpus (layout in MatcherFuzzer.cpp)."""
import os
import struct

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "matcher")


def seed(keywords, text):
    b = struct.pack("<H", len(keywords))
    for k in keywords:
        if isinstance(k, tuple):  # a slice of the text
            b += bytes([0x80 | k[1]]) + struct.pack("<H", k[0])
        else:
            b += bytes([len(k)]) + k
    return b + text


gbk = lambda s: s.encode("gbk")
page = b"<html><body>" + gbk("你好，世界。这是一个测试页面。") * 20 + b"</body></html>"
seeds = {
    "short-list": seed([b"zz", b"body", b"<"], page),
    "empty-keyword": seed([b"nope", b"", b"html"], page),
    "trail-boundary": seed([b"\xe3\xc4"], gbk("你好")),
    "long-list": seed([b"w%03d" % i for i in range(100)] + [b"w077"], b"x" * 500 + b"w077" + b"w012"),
    "long-keywords": seed([b"a" * 30, (40, 25), (3, 31)], page),
    "many-slices": seed([(i * 37, 3 + i % 20) for i in range(60)], page),
    "one-byte-keys": seed([bytes([c]) for c in b"qxz>"], page),
}
os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
