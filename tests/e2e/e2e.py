#!/usr/bin/env python3
"""Helpers of the end-to-end suite.

  e2e.py pages DIR            write the pages, the keyword rows and what each
                              page must arrive as, under DIR
  e2e.py serve DIR PORTFILE   serve DIR/pages on 127.0.0.1, port written to PORTFILE
  e2e.py compare LABEL EXPECTED ARRIVED
                              exit 0 when equal; else show both around the
                              first differing byte
"""
import http.server
import os
import socketserver
import sys

CHUNK = 2048  # what the filter asks of its source in one read

CAPTION_WARNING = "Veskar提醒您"


def block_page(keyword: bytes) -> bytes:
    lines = [
        "<html>",
        "",
        "<head>",
        '<meta http-equiv="Content-Type" content="text/html; charset=gb2312" />',
        "<title>Veskar提示您：您访问的站点中包含不被允许的内容</title>",
        "</head>",
        "",
        "<body>",
        "",
        "<span style=\"font-size='10.5pt'\">您访问的站点中包含不被允许的内容：</span><br/>",
        '<hr color="#FF0000" size="1" noshade />',
        None,
        "</body>",
        "",
        "</html>",
    ]
    out = b""
    for line in lines:
        if line is None:
            out += b"<span style=\"font-size='10.5pt'\">" + keyword + b"</span>"
        else:
            out += line.encode("gb2312")
        out += b"\r\n"
    return out


# The keyword rows the test-only ADO serves: padded, to be trimmed on load.
ROWS = ["  forbidden\t", "赌博", "never-on-any-page"]
KW_ASCII = b"forbidden"
KW_CHINESE = "赌博".encode("gb2312")
KEYWORDS = [KW_ASCII, KW_CHINESE, b"never-on-any-page"]

CHINESE = ("这是一个用于测试的网页，内容完全干净。网络过滤器应当原样传递它，"
           "只在前后各加一个空格。今天天气很好，我们去公园散步吧。")


def ascii_filler(size: int, tag: str) -> bytes:
    """ASCII lines of HTML, so no double-byte character straddles a chunk."""
    out = b""
    n = 0
    while len(out) < size:
        out += f"<p>{tag} line {n:05d}: plain ascii text keeps chunk edges clean.</p>\r\n".encode()
        n += 1
    return out[:size]


def html(body: bytes, title: str = "测试页") -> bytes:
    head = ("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
            f"charset=gb2312\"><title>{title}</title></head><body>\r\n").encode("gb2312")
    return head + body + b"</body></html>\r\n"


def keyword_page(total: int, at: int, keyword: bytes) -> bytes:
    page = html(ascii_filler(total, "kw"))
    pos = at
    while page[pos - 1:pos] != b"\n":  # put it at the start of a line
        pos += 1
    return page[:pos] + keyword + page[pos + len(keyword):]


def put_at(page: bytes, at: int, data: bytes) -> bytes:
    """page with data written over its bytes from offset at on."""
    return page[:at] + data + page[at + len(data):]


def gb_boundaries(data: bytes):
    """Offsets where a character starts, walking lead bytes 0x81-0xFE in pairs."""
    i = 0
    while i < len(data):
        yield i
        i += 2 if 0x81 <= data[i] <= 0xFE and i + 1 < len(data) else 1


def has_keyword(data: bytes, kw: bytes) -> bool:
    return any(data.startswith(kw, i) for i in gb_boundaries(data))


def pages():
    """name -> (bytes, content type, expected with no keywords, with the rows)."""
    out = {}

    def framed(text):
        return b" " + text + b" "

    clean = html(("<p>" + CHINESE + "</p>\r\n").encode("gb2312") * 40)
    out["clean-gb2312.html"] = (clean, framed(clean), framed(clean))

    big = html(("<p>" + CHINESE + "</p>\r\n").encode("gb2312") * 900)
    assert len(big) > 100 * 1024
    out["big.html"] = (big, framed(big), framed(big))

    wide_text = "<html><head><title>宽字符页</title></head><body>\r\n" + \
        ("<p>" + CHINESE + "</p>\r\n") * 40 + "</body></html>\r\n"
    wide = b"\xff\xfe" + wide_text.encode("utf-16-le")
    narrow = wide_text.encode("gb2312")
    out["utf16.html"] = (wide, framed(narrow), framed(narrow))

    out["empty.html"] = (b"", b" ", b" ")

    # Must not reach the filter at all: not even the two spaces.
    plain = b"<html><body>forbidden " + KW_CHINESE + b" plain text</body></html>\r\n"
    out["plain.txt"] = (plain, plain, plain)

    # The hit in the second of three chunks: the first passes, then the block page.
    second = keyword_page(6000, CHUNK + 900, KW_CHINESE)
    out["kw-second-chunk.html"] = (second, framed(second),
                                   b" " + second[:CHUNK] + block_page(KW_CHINESE))

    # The hit in the last chunk; the source reports its end only on a later read.
    last = keyword_page(3000, CHUNK + 700, KW_ASCII)
    assert len(last) < 2 * CHUNK
    out["kw-last-chunk.html"] = (last, framed(last), b" " + last[:CHUNK] + block_page(KW_ASCII))

    # The whole page in one read that also ends the source: the trailing space follows.
    small = keyword_page(400, 200, KW_ASCII)
    assert len(small) < CHUNK
    out["kw-one-read.html"] = (small, framed(small), b" " + block_page(KW_ASCII) + b" ")

    # The keyword straddles the first two reads, its first character split
    # between them: found in the second, which the block page replaces.
    straddle = put_at(html(ascii_filler(5000, "st")), CHUNK - 1, KW_CHINESE)
    assert straddle[CHUNK - 1:CHUNK + 3] == KW_CHINESE
    out["kw-straddle.html"] = (straddle, framed(straddle),
                               b" " + straddle[:CHUNK] + block_page(KW_CHINESE))

    # Clean, with a character split between the first two reads: 岸牟─ are
    # B0B6 C4B2 A9A4, so a walk that started the second read afresh would
    # pair B6C4 B2A9, the keyword's bytes, and block the page.
    split = put_at(html(ascii_filler(5000, "sp")), CHUNK - 1, "岸牟─".encode("gb2312"))
    assert split[CHUNK:CHUNK + 4] == KW_CHINESE and not has_keyword(split, KW_CHINESE)
    out["split-char.html"] = (split, framed(split), framed(split))

    for name, (data, _, with_rows) in out.items():
        if name.startswith("kw-") or name.endswith(".txt"):
            continue
        scanned = narrow if name == "utf16.html" else data
        for kw in KEYWORDS:
            assert not has_keyword(scanned, kw), (name, kw)
        assert with_rows == framed(scanned) or name == "empty.html"
    return out


def write_pages(root):
    for sub in ("pages", "expected/none", "expected/rows"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    for name, (data, none, rows) in pages().items():
        for sub, content in (("pages", data), ("expected/none", none), ("expected/rows", rows)):
            with open(os.path.join(root, sub, name), "wb") as f:
                f.write(content)
    with open(os.path.join(root, "rows.txt"), "wb") as f:
        f.write("\n".join(ROWS).encode("utf-8") + b"\n")
    with open(os.path.join(root, "caption.txt"), "wb") as f:
        f.write(CAPTION_WARNING.encode("utf-8"))


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."
    types = {".html": "text/html", ".txt": "text/plain"}

    def do_GET(self):
        name = self.path.split("?", 1)[0].lstrip("/")
        path = os.path.join(self.root, name)
        if "/" in name or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            body = f.read()
        ctype = self.types.get(os.path.splitext(name)[1], "application/octet-stream")
        head = (f"HTTP/1.0 200 OK\r\nContent-Type: {ctype}\r\n"
                f"Content-Length: {len(body)}\r\nCache-Control: no-cache\r\n"
                "Connection: close\r\n\r\n").encode()
        # Headers and body in one write, so the whole page is there at once.
        self.wfile.write(head + body)
        self.wfile.flush()

    def log_message(self, fmt, *args):
        sys.stderr.write("serve: " + (fmt % args) + "\n")


def serve(root, portfile):
    Handler.root = os.path.join(root, "pages")
    socketserver.TCPServer.allow_reuse_address = True
    with socketserver.TCPServer(("127.0.0.1", 0), Handler) as server:
        with open(portfile + ".tmp", "w") as f:
            f.write(str(server.server_address[1]))
        os.rename(portfile + ".tmp", portfile)
        server.serve_forever()


def hexline(data, start, end):
    part = data[start:end]
    return " ".join(f"{b:02x}" for b in part) if part else "(nothing)"


def compare(label, expected_path, arrived_path):
    with open(expected_path, "rb") as f:
        expected = f.read()
    try:
        with open(arrived_path, "rb") as f:
            arrived = f.read()
    except FileNotFoundError:
        print(f"FAIL {label}: nothing arrived ({arrived_path} missing)")
        return 1
    if expected == arrived:
        print(f"ok   {label} ({len(arrived)} bytes)")
        return 0
    first = next((i for i in range(min(len(expected), len(arrived)))
                  if expected[i] != arrived[i]), min(len(expected), len(arrived)))
    start = max(0, first - 16)
    print(f"FAIL {label}: expected {len(expected)} bytes, arrived {len(arrived)}; "
          f"first difference at offset {first} (0x{first:x})")
    for off in range(start, first + 48, 16):
        print(f"  {off:08x} expected: {hexline(expected, off, off + 16)}")
        print(f"  {off:08x} arrived:  {hexline(arrived, off, off + 16)}")
    return 1


def main(argv):
    if len(argv) == 3 and argv[1] == "pages":
        write_pages(argv[2])
        return 0
    if len(argv) == 4 and argv[1] == "serve":
        serve(argv[2], argv[3])
        return 0
    if len(argv) == 5 and argv[1] == "compare":
        return compare(argv[2], argv[3], argv[4])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
