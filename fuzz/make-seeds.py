#!/usr/bin/env python3
"""Writes the pump's seed corpus: one file per road of a page worth starting from.
The layout of an input is described in PumpHarness.h."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus", "pump")

KIND = dict(deliver=0, end=1, pending=2, fail=3, netfail=4, other=5, over=6,
            junk=7, empty=8, reportdata=9, terminate=10)


def size_code(n):
    return n if n < 200 else min(255, 200 + (n - 200) // 97)


def seed(flags=0, keywords=(), steps=(), page=b""):
    b = bytes([flags, len(keywords)])
    for k in keywords:
        b += bytes([len(k)]) + k
    b += bytes([len(steps)])
    for kind, length, consumer in steps:
        b += bytes([KIND[kind]]) + struct.pack("<H", length) + bytes([size_code(consumer)])
    return b + page


gbk = lambda s: s.encode("gbk")
wide = lambda s: s.encode("utf-16-le")
html = b"<html><head><title>t</title></head><body>" + b"lorem ipsum " * 300 + b"</body></html>"

seeds = {
    "plain-clean": seed(page=html),
    "hit-second-chunk": seed(keywords=[b"evil", b"ipsum x"],
                             steps=[("deliver", 1000, 10), ("deliver", 1000, 4000)],
                             page=b"a" * 1500 + b"evil" + b"b" * 600),
    "list-order-wins": seed(keywords=[b"zz", b"b", b"a"], page=b"a b zz"),
    "hit-with-end": seed(keywords=[b"end"], steps=[("deliver", 100, 50), ("end", 200, 5000)],
                         page=b"x" * 100 + b"the end"),
    "wide-marked-odd": seed(keywords=[gbk("坏词")],
                            steps=[("deliver", 7, 3), ("pending", 0, 10), ("deliver", 9, 1),
                                   ("empty", 0, 2), ("deliver", 2048, 199)],
                            page=b"\xff\xfe" + wide("<p>你好 world 坏词 tail</p>" * 20)),
    "wide-unmarked": seed(keywords=[b"Z"], page=wide("<html><body>hello there</body></html>" * 3)),
    "gbk-trail-boundary": seed(keywords=[b"\xb0\xa1"], page=gbk("啊") [1:] + gbk("臂啊")),
    "source-fails": seed(keywords=[b"q"], steps=[("deliver", 10, 20), ("fail", 0, 20)], page=b"abc" * 10),
    "network-fails": seed(steps=[("netfail", 0, 0), ("other", 30, 5)], page=b"0123456789" * 5),
    "over-report-and-junk": seed(steps=[("junk", 500, 100), ("over", 7, 3000)], page=b"k" * 5000),
    "refused-start": seed(flags=1, page=b"never read"),
    "no-source": seed(flags=2, page=b"never read"),
    "no-sink": seed(flags=4, keywords=[b"x"], page=b"abcxdef"),
    "empty-page": seed(steps=[("end", 0, 10)]),
    "empty-keyword": seed(keywords=[b""], page=b"anything"),
    "nul-cut": seed(keywords=[b"after"], page=b"before\x00after"),
    "terminate-and-report": seed(steps=[("reportdata", 5, 6), ("deliver", 3, 1), ("terminate", 0, 0),
                                        ("reportdata", 1, 1), ("deliver", 3, 100)], page=b"abcdefgh"),
    "zero-buffers": seed(steps=[("deliver", 10, 0), ("deliver", 10, 0), ("end", 10, 0)], page=b"z" * 30),
}

os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
