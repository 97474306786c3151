#!/usr/bin/env python3
"""End to end: curl through squid, with srv_corvane.so in c-icap, to a local
page server. Every case states what a user behind the proxy would see.

usage: icap_e2e.py --module srv_corvane.so --keywords corvane-keywords --work DIR
Run as an unprivileged user (run-icap-e2e.sh arranges that under root).
"""
import argparse
import gzip
import os
import signal
import struct
import subprocess
import sys
import time
import traceback
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proxy_tree  # noqa: E402

WINDOW = 8192  # CPageStream::kWindow

# Index order matters: two keywords in one window, the lower index wins.
KEYWORDS = ["赌博网站", "违禁品", "博彩", "badword", "腑"]
NEW_KEYWORDS = ["新词语", "赌博网站"]

# The block page, written out here from its text, so the service's bytes are
# checked against what a reader of the page sees.
BLOCK_HEAD = ("<html>\r\n\r\n<head>\r\n"
              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%s\" />\r\n"
              "<title>Veskar提示您：您访问的站点中包含不被允许的内容</title>\r\n</head>\r\n\r\n<body>\r\n\r\n"
              "<span style=\"font-size='10.5pt'\">您访问的站点中包含不被允许的内容：</span><br/>\r\n"
              "<hr color=\"#FF0000\" size=\"1\" noshade />\r\n<span style=\"font-size='10.5pt'\">")
BLOCK_TAIL = "</span>\r\n</body>\r\n\r\n</html>\r\n"


def block_page(keyword, encoding="gb2312"):
    meta = "gb2312" if encoding in ("gb2312", "gbk", "gb18030") else encoding
    return ((BLOCK_HEAD % meta) + keyword + BLOCK_TAIL).encode(encoding)


def filler(n, seed=0):
    """n bytes of ASCII HTML text that holds no keyword."""
    line = b"<p>the quick brown fox %d jumps over the lazy dog</p>\n"
    out = bytearray(b"<html><body>\n")
    i = seed
    while len(out) < n:
        out += line % i
        i += 1
    return bytes(out[:n])


def gbk_page(text):
    return ("<html><head><title>t</title></head><body>%s</body></html>" % text).encode("gbk")


class Failures:
    def __init__(self):
        self.items = []
        self.count = 0

    def check(self, name, condition, detail=""):
        self.count += 1
        if not condition:
            self.items.append("%s: %s" % (name, detail))
            print("FAIL " + name + (": " + detail if detail else ""), flush=True)


def fetch(proxy_port, url, extra, timeout):
    """(curl's exit code, status, headers dict lower-case, body) of a fetch through the proxy."""
    cmd = ["curl", "-s", "-S", "--max-time", str(timeout), "-x", "http://127.0.0.1:%d" % proxy_port,
           "-D", "-", "-o", "-", "--raw"] + list(extra) + [url]
    r = subprocess.run(cmd, capture_output=True)
    head, _, body = r.stdout.partition(b"\r\n\r\n")
    while head.startswith(b"HTTP/1.1 100"):
        head, _, body = body.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1]) if lines and len(lines[0].split()) > 1 else 0
    headers = {}
    for line in lines[1:]:
        k, _, v = line.partition(":")
        headers[k.strip().lower()] = v.strip()
    if headers.get("transfer-encoding", "").lower() == "chunked":
        body = dechunk(body)
    return r.returncode, status, headers, body


def curl(proxy_port, url, *extra, timeout=60):
    """(status, headers dict lower-case, body) of a fetch through the proxy;
    a fetch that curl does not see end well (a body cut short, exit 18) fails."""
    rc, status, headers, body = fetch(proxy_port, url, extra, timeout)
    if rc != 0:
        raise RuntimeError("curl exit %d for %s (status %d, %d bytes)" % (rc, url, status, len(body)))
    return status, headers, body


def dechunk(data):
    """The body of a chunked message; one without its last chunk is an error."""
    out, pos = bytearray(), 0
    while True:
        end = data.find(b"\r\n", pos)
        if end < 0:
            raise ValueError("chunked body cut short after %d bytes" % len(out))
        size = int(data[pos:end].split(b";")[0], 16)
        if size == 0:
            return bytes(out)
        out += data[end + 2:end + 2 + size]
        pos = end + 4 + size


def write_db(tool, path, words):
    listing = path + ".txt"
    with open(listing, "w", encoding="utf-8") as f:
        f.write("".join(w + "\n" for w in words))
    tmp = path + ".new"
    subprocess.run([tool, "create", "--force", tmp, listing], check=True)
    os.rename(tmp, path)  # c-icap reads the path; a reload sees a whole file


def reload_and_wait(icap, expect):
    """Sends corvane:reload and waits for the master and the child to log expect."""
    before = icap.read_log().count(expect)
    icap.command("corvane:reload")
    proxy_tree.wait_for(lambda: icap.read_log().count(expect) >= before + 2, 15, "reload: " + expect)


def istag(icap):
    out = subprocess.run(["c-icap-client", "-i", "127.0.0.1", "-p", str(icap.port), "-s", "corvane", "-v"],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=30).stdout
    return [l.strip() for l in out.splitlines() if l.strip().startswith("ISTag:")]


def rss_kb(pid, field="VmHWM"):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def page_folder(work):
    """The folder the page server serves; put(name, data) writes a page there
    and keeps its bytes, what the user must receive, in the dict."""
    pages = os.path.join(work, "pages")
    os.makedirs(pages, exist_ok=True)
    page = {}

    def put(name, data):
        with open(os.path.join(pages, name), "wb") as out:
            out.write(data)
        page[name] = data

    return pages, page, put


def put_shared_pages(put):
    """The pages every suite serves: clean, a keyword in the first window, and
    one late; returns the late page's bytes."""
    put("clean.html", filler(3 * WINDOW + 123))
    put("first.html", gbk_page("今天的新闻: 博彩 广告"))
    late = filler(2 * WINDOW + 500) + "这里有违禁品".encode("gbk") + filler(WINDOW)
    put("late.html", late)
    return late


def run(args, f):
    work = args.work
    db = os.path.join(work, "KeyWordsData.mdb")
    write_db(args.keywords, db, KEYWORDS)
    pages, page, put = page_folder(work)
    late = put_shared_pages(put)
    straddle_at = WINDOW - 3
    put("straddle.html", filler(straddle_at) + "博彩".encode("gbk") + filler(2 * WINDOW, 7))
    put("two.html", gbk_page("先是博彩, 然后是违禁品"))
    put("utf8-clean.html", "<html><meta charset=\"utf-8\"><body>中文的网页, 一切正常</body></html>".encode("utf-8"))
    put("utf8-hit.html", ("<html><body>" + "文字" * 10 + "博彩</body></html>").encode("utf-8"))
    # 中 in UTF-8 is E4 B8 AD; B8 AD is the GBK keyword 腑, off every boundary.
    put("utf8-offboundary.html", "<html><body>中国中文中间</body></html>".encode("utf-8"))
    put("utf8-late.html", filler(WINDOW + 10) + "网页上的博彩".encode("utf-8"))
    put("utf16-clean.html", "\ufeff<html><body>中文的网页</body></html>".encode("utf-16-le"))
    put("utf16-hit.html", "\ufeff<html><body>这是违禁品</body></html>".encode("utf-16-le"))
    put("utf16be-hit.html", "\ufeff<html><body>这是违禁品</body></html>".encode("utf-16-be"))
    # U+10000 is a four-byte sequence in GB18030 (90 30 81 30).
    put("gb18030.html", ("<html><body>%s 博彩</body></html>" % "\U00010000\u00e9").encode("gb18030"))
    put("gb18030-clean.html", ("<html><body>%s 中文</body></html>" % "\U00010000\u00e9").encode("gb18030"))
    put("text.txt", "纯文本 博彩".encode("gbk"))
    put("image.png", b"\x89PNG\r\n\x1a\n" + "博彩".encode("gbk") * 100)
    put("new.html", gbk_page("一个新词语"))
    # Larger than anything the service holds, smaller than squid's
    # read_ahead_gap (beyond which squid 5.7 may cut the body's end).
    big = 12 * 1024 * 1024
    with open(os.path.join(pages, "big.html"), "wb") as out:
        block = filler(1 << 20)
        for _ in range(big // len(block)):
            out.write(block)

    tree = proxy_tree.Tree(work)
    try:
        server = tree.add(proxy_tree.PageServer(tree, pages))
        icap = tree.add(proxy_tree.CIcap(tree, "icap1", args.module, db))
        icap2 = tree.add(proxy_tree.CIcap(tree, "icap2", args.module, db))
        utf8_default = tree.add(proxy_tree.CIcap(tree, "utf8", args.module, db, extra="corvane.DefaultCharset UTF-8\n"))
        missing = os.path.join(work, "absent.mdb")
        closed = tree.add(proxy_tree.CIcap(tree, "closed", args.module, missing))
        opened = tree.add(proxy_tree.CIcap(tree, "open", args.module, missing, extra="corvane.FailOpen on\n"))
        dead = proxy_tree.free_port()
        ports = {n: proxy_tree.free_port() for n in ("down_off", "down_on", "set")}
        body = SQUID_ICAP.format(icap=icap.port, icap2=icap2.port, dead=dead, **ports)
        squid = tree.add(proxy_tree.Squid(tree, "squid", body))
        p = squid.port

        def fetch(name, port=p, **query):
            return curl(port, server.url(name, **query))

        # Clean pages, byte for byte, however they are served.
        for mode in ("plain", "chunked", "gzip", "deflate", "close"):
            st, hd, bd = fetch("clean.html", mode=mode)
            f.check("clean page served " + mode, st == 200 and bd == page["clean.html"],
                    "status %d, %d bytes" % (st, len(bd)))
            f.check("clean page served %s: no Content-Encoding left" % mode, "content-encoding" not in hd,
                    hd.get("content-encoding", ""))

        # A keyword in the first window: the GB2312 block page alone.
        for mode in ("plain", "gzip", "chunked"):
            st, hd, bd = fetch("first.html", mode=mode)
            f.check("first window %s: block page" % mode, bd == block_page("博彩"), repr(bd[:80]))
            f.check("first window %s: GB2312 header" % mode,
                    hd.get("content-type") == "text/html; charset=GB2312", hd.get("content-type", ""))

        # Later hits: the windows before the hit as they are, then the block page.
        for mode in ("plain", "chunked", "gzip"):
            st, hd, bd = fetch("late.html", mode=mode)
            f.check("late keyword " + mode, bd == late[:2 * WINDOW] + block_page("违禁品"),
                    "%d bytes, starts ok %s" % (len(bd), bd[:2 * WINDOW] == late[:2 * WINDOW]))
        st, hd, bd = fetch("straddle.html", mode="chunked")
        f.check("keyword straddling two windows", bd == page["straddle.html"][:WINDOW] + block_page("博彩"),
                "%d bytes" % len(bd))
        st, hd, bd = fetch("two.html")
        f.check("two keywords in one window: the lower index", bd == block_page("违禁品"), repr(bd[-60:]))

        # UTF-8 and UTF-16, matched in their own encoding.
        for name in ("utf8-clean.html", "utf8-offboundary.html", "utf16-clean.html"):
            st, hd, bd = fetch(name, type="text/html" if "16" in name else "text/html;%20charset=utf-8")
            f.check(name + " passes byte for byte", bd == page[name], repr(bd[:60]))
        st, hd, bd = fetch("utf8-hit.html", type="text/html;%20charset=utf-8")
        f.check("UTF-8 keyword blocked", bd == block_page("博彩"), repr(bd[:60]))
        st, hd, bd = fetch("utf8-late.html", type="text/html;%20charset=utf-8")
        f.check("UTF-8 late keyword: block page in UTF-8",
                bd == page["utf8-late.html"][:WINDOW] + block_page("博彩", "utf-8"), repr(bd[WINDOW:WINDOW + 80]))
        for name in ("utf16-hit.html", "utf16be-hit.html"):
            st, hd, bd = fetch(name)
            f.check(name + " blocked", bd == block_page("违禁品"), repr(bd[:60]))

        st, hd, bd = fetch("gb18030.html", type="text/html;%20charset=GB18030")
        f.check("GB18030 keyword after four-byte characters", bd == block_page("博彩"), repr(bd[:60]))
        st, hd, bd = fetch("gb18030-clean.html", type="text/html;%20charset=GB18030")
        f.check("GB18030 clean page byte for byte", bd == page["gb18030-clean.html"], repr(bd[:60]))

        st, hd, bd = fetch("first.html", type="text/html;%20charset=iso-8859-1")
        f.check("a charset the service does not scan passes", bd == page["first.html"], repr(bd[:60]))
        f.check("... and is logged", 'passed unscanned http://127.0.0.1:%d/first.html' % server.port in
                icap.read_log() and 'charset "iso-8859-1"' in icap.read_log(), icap.read_log()[-300:])

        # Not HTML: untouched.
        for name, ctype in (("text.txt", "text/plain"), ("image.png", "image/png")):
            st, hd, bd = fetch(name, type=ctype)
            f.check(name + " untouched", st == 200 and bd == page[name], "%d %d bytes" % (st, len(bd)))

        # br is kept out of Accept-Encoding, so every body can be decoded.
        st, hd, bd = curl(p, server.url("headers"), "-H", "Accept-Encoding: gzip, deflate, br")
        sent = [l for l in bd.decode().splitlines() if l.lower().startswith("accept-encoding")]
        f.check("br removed from Accept-Encoding", sent and "br" not in sent[0].lower(), repr(sent))

        # The block is logged with the URL, the keyword and the client.
        log = icap.read_log()
        f.check("block logged", "blocked http://127.0.0.1:%d/late.html" % server.port in log and
                "client 127.0.0.1" in log and "违禁品" in log, log[-400:])

        def client(icap, name, ctype, *flags):
            """The body c-icap-client gets back; None when it keeps its own (a 204)."""
            out = os.path.join(work, "client.out")
            if os.path.exists(out):
                os.remove(out)
            r = subprocess.run(["c-icap-client", "-i", "127.0.0.1", "-p", str(icap.port), "-s", "corvane",
                                "-f", os.path.join(pages, name), "-o", out, "-resp", "http://x/" + name,
                                "-rhx", "Content-Type: " + ctype] + list(flags), capture_output=True, timeout=30)
            return r.returncode, (open(out, "rb").read() if os.path.exists(out) else None)

        # Without a list: refused with the reason (fail closed), or passed (fail open).
        rc, got = client(closed, "clean.html", "text/html", "-nopreview", "-no204")
        f.check("no list, fail closed: a block page naming the reason and its cause",
                rc == 0 and got is not None and got.startswith(block_page("x")[:200]) and
                "关键字数据库无法连接".encode("gbk") in got and
                ("%s: No such file or directory" % missing).encode() in got, repr((got or b"")[-160:]))
        f.check("no list, fail closed: logged", "no keyword list" in closed.read_log() and
                "refused (fail closed)" in closed.read_log(), closed.read_log()[-300:])
        rc, got = client(opened, "first.html", "text/html", "-nopreview", "-no204")
        f.check("no list, fail open: passed", rc == 0 and got == page["first.html"], repr((got or b"")[:60]))

        # The default charset, for a page that names none.
        put("utf8-undeclared.html", ("<html><body>" + "文字" * 10 + "博彩</body></html>").encode("utf-8"))
        rc, got = client(icap, "utf8-undeclared.html", "text/html", "-no204")
        f.check("undeclared UTF-8 under the default GBK: passes", got == page["utf8-undeclared.html"],
                repr((got or b"")[:60]))
        rc, got = client(utf8_default, "utf8-undeclared.html", "text/html", "-no204")
        f.check("undeclared UTF-8 under DefaultCharset UTF-8: blocked", got == block_page("博彩"),
                repr((got or b"")[:60]))

        # c-icap-client with and without preview and 204.
        for flags in ([], ["-nopreview"], ["-no204"], ["-nopreview", "-no204"]):
            for name, ctype, expect in (("clean.html", "text/html", page["clean.html"]),
                                        ("first.html", "text/html", block_page("博彩")),
                                        ("text.txt", "text/plain", page["text.txt"])):
                rc, got = client(icap, name, ctype, *flags)
                # A 204 leaves the output unwritten: the client keeps its own body.
                ok = got == expect or (got is None and expect == page[name])
                f.check("c-icap-client %s %s" % (" ".join(flags) or "(preview, 204)", name),
                        rc == 0 and ok, "rc %d, %r" % (rc, (got or b"")[:60]))
        f.check("c-icap child alive after the client runs", len(icap.children()) == 1, str(icap.children()))

        list_loading(args, f, tree, page, client)

        # Reload to a new list; then a failed reload keeps it.
        tag = istag(icap)
        write_db(args.keywords, db, NEW_KEYWORDS)
        reload_and_wait(icap, "reloaded 2 keywords")
        new_tag = istag(icap)
        f.check("the ISTag changes with the list", tag and new_tag and tag != new_tag, "%r %r" % (tag, new_tag))
        st, hd, bd = fetch("new.html")
        f.check("reloaded list blocks its new keyword", bd == block_page("新词语"), repr(bd[:60]))
        st, hd, bd = fetch("first.html")
        f.check("reloaded list drops the old keyword", bd == page["first.html"], repr(bd[:60]))
        with open(db, "wb") as out:
            out.write(b"this is not an Access file")
        reload_and_wait(icap, "reload failed")
        st, hd, bd = fetch("new.html")
        f.check("failed reload keeps the list in force", bd == block_page("新词语") and istag(icap) == new_tag,
                repr(bd[:60]))
        f.check("failed reload logs why", "reload failed, the list in force stays: 关键字数据库无法连接！ (%s: "
                "it is not an Access (Jet 3 or Jet 4) database)" % db in icap.read_log(), icap.read_log()[-300:])
        # A database c-icap's user may not read: the log names the file and the error.
        write_db(args.keywords, db, KEYWORDS)
        os.chmod(db, 0)
        reload_and_wait(icap, "reload failed, the list in force stays: 关键字数据库无法连接！ (%s: Permission denied)" % db)
        os.chmod(db, 0o644)
        reload_and_wait(icap, "reloaded 5 keywords")

        # The service down: refused under bypass=off, passed under bypass=on.
        st, hd, bd = fetch("clean.html", port=ports["down_off"])
        f.check("service down, bypass=off: HTTP 500", st == 500, "status %d" % st)
        st, hd, bd = fetch("first.html", port=ports["down_on"])
        f.check("service down, bypass=on: passed", st == 200 and bd == page["first.html"], "status %d" % st)

        # Two servers in a set: with the first one killed, pages are still filtered.
        st, hd, bd = fetch("first.html", port=ports["set"])
        f.check("service set filters", bd == block_page("博彩"), repr(bd[:60]))
        icap2.stop()
        for i in range(4):
            st, hd, bd = fetch("first.html", port=ports["set"])
            f.check("service set after a failure, try %d: never unfiltered" % i,
                    bd != page["first.html"] and (bd == block_page("博彩") or st == 500), "status %d" % st)
        st, hd, bd = fetch("clean.html", port=ports["set"])
        st2, hd2, bd2 = fetch("first.html", port=ports["set"])
        f.check("service set after a failure: filtered by the other",
                bd == page["clean.html"] and bd2 == block_page("博彩"), "status %d %d" % (st, st2))

        decoded_body_cases(args, f, tree, db, pages, put, server, p, icap)

        # 12 MB to a slow client: the child's memory stays bounded.
        child = icap.children()[0]
        before = rss_kb(child, "VmRSS")
        started = time.time()
        r = subprocess.run(["curl", "-s", "--limit-rate", "10M", "-x", "http://127.0.0.1:%d" % p,
                            "-o", os.path.join(work, "big.out"), "-w", "%{size_download}", server.url("big.html")],
                           capture_output=True, text=True, timeout=120)
        took = time.time() - started
        peak = rss_kb(child)
        size = int(r.stdout or 0)
        f.check("12 MB page through the proxy whole", r.returncode == 0 and size == big,
                "curl %d, %d bytes" % (r.returncode, size))
        print("12 MB at 10 MB/s: %.1f s; child RSS %d kB before, peak %d kB" % (took, before, peak))
        # The goal: under 16 MB plus the list (a few kB here), however large the page.
        f.check("child RSS bounded", peak < 16 * 1024, "peak %d kB, before %d kB" % (peak, before))
    finally:
        tree.close()


def gzip_of_zeros(size):
    """A gzip body of size zeros (a multiple of 1 MiB), about 1,000 times
    smaller: one compressed MiB repeated, each ended with a full flush so that
    every copy is the same bytes, made in a fraction of a second."""
    mib = 1 << 20
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    block = deflate.compress(bytes(mib)) + deflate.flush(zlib.Z_FULL_FLUSH)
    crc = 0
    for _ in range(size // mib):
        crc = zlib.crc32(bytes(mib), crc)
    header = b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff"
    return header + block * (size // mib) + b"\x03\x00" + struct.pack("<II", crc, size & 0xFFFFFFFF)


def decoded_body_cases(args, f, tree, db, pages, put, server, port, icap):
    """Gzip bodies: a bomb is refused once it grows past a limit, and a page is
    logged as cut short only when its compressed stream really was."""
    mib = 1 << 20

    def logged(name):
        return "http://127.0.0.1:%d/%s" % (server.port, name)  # as the log names it: no query

    put("bomb.gz", gzip_of_zeros(1024 * mib))  # 1 GiB in about 1 MiB
    ratio = "网页解压后的大小超过压缩时的 100 倍 (the page grows more than 100 times when decompressed)"
    # Read a few MiB at most: a bomb let through is a GiB.
    reader = subprocess.Popen(["curl", "-s", "-x", "http://127.0.0.1:%d" % port,
                               server.url("bomb.gz", mode="gzipped")], stdout=subprocess.PIPE)
    bd = reader.stdout.read(4 * mib)
    reader.kill()
    reader.wait()
    # Past its first MiB the ratio counts: the windows up to there, then the block page.
    f.check("gzip bomb: refused past its first MiB, the block page naming the ratio",
            bd == bytes(mib) + block_page(ratio, "gbk"), "%d bytes, ends %r" %
            (len(bd), bd[-200:].decode("gbk", "replace")))
    f.check("gzip bomb: logged with the client", "blocked %s for client 127.0.0.1: %s" % (logged("bomb.gz"), ratio) in
            icap.read_log(), icap.read_log()[-300:])

    # The size limit, with the ratio off: the directives as c-icap writes sizes.
    sized = tree.add(proxy_tree.CIcap(tree, "sized", args.module, db,
                                      extra="corvane.MaxDecodedRatio 0\ncorvane.MaxDecodedSize 2M\n"))
    out = os.path.join(sized.dir, "bomb.out")
    subprocess.run(["c-icap-client", "-i", "127.0.0.1", "-p", str(sized.port), "-s", "corvane",
                    "-f", os.path.join(pages, "bomb.gz"), "-o", out, "-resp", "http://x/bomb.gz",
                    "-rhx", "Content-Type: text/html", "-rhx", "Content-Encoding: gzip"], capture_output=True,
                   timeout=30)
    got = open(out, "rb").read() if os.path.exists(out) else b""
    size = "网页解压后超过 2 MiB (the page is more than 2 MiB when decompressed)"
    f.check("gzip bomb, MaxDecodedSize 2M and the ratio off: refused past 2 MiB",
            got == bytes(2 * mib) + block_page(size, "gbk"), "%d bytes, ends %r" %
            (len(got), got[-200:].decode("gbk", "replace")))
    sized.stop()

    # A slow client: at end-of-data input still waits behind output, and the
    # stream ends only as the client reads. A complete page is not logged as
    # cut short, and a keyword at its very end is still found and logged.
    put("slow.html", filler(mib))
    late = filler(mib) + "末尾的违禁品".encode("gbk")
    put("slow-late.html", late)
    cut = filler(mib)
    put("cut.html", cut)

    def slow(name):
        r = subprocess.run(["curl", "-s", "--limit-rate", "2M", "-x", "http://127.0.0.1:%d" % port, "-o", "-",
                            server.url(name, mode="gzip")], capture_output=True, timeout=60)
        if r.returncode != 0:
            raise RuntimeError("curl exit %d for %s" % (r.returncode, name))
        return r.stdout

    f.check("gzip page to a slow client, whole", slow("slow.html") == filler(mib))
    bd = slow("slow-late.html")
    sent = len(late) // WINDOW * WINDOW
    f.check("gzip page to a slow client, keyword at its end: blocked", bd == late[:sent] + block_page("违禁品"),
            "%d bytes" % len(bd))
    st, hd, bd = curl(port, server.url("cut.html", mode="gzip-cut"))
    f.check("gzip body the origin cut short: what it holds goes out", 0 < len(bd) < len(cut) and
            cut.startswith(bd), "%d bytes" % len(bd))
    cut_line = "%s ended inside its compressed stream" % logged("cut.html")
    try:
        proxy_tree.wait_for(lambda: cut_line in icap.read_log(), 5, "the cut-short line")
    except RuntimeError:
        pass  # the check says what the log holds
    log = icap.read_log()
    f.check("gzip body cut short: logged", cut_line in log, log[-300:])
    f.check("complete gzip pages read slowly: never logged as cut short",
            logged("slow.html") + " ended inside" not in log and logged("slow-late.html") + " ended inside" not in log,
            log[-300:])
    f.check("keyword at the end of a slowly read page: logged",
            "blocked %s for client 127.0.0.1: keyword \"违禁品\"" % logged("slow-late.html") in log,
            log[-300:])


def list_loading(args, f, tree, page, client):
    """How each c-icap process loads its list: an empty table is refused
    unless corvane.AllowEmptyList says so, and a reader that stalls holds up
    neither the master, which keeps replacing children, nor a child, nor a
    stop of the server."""
    db = {n: os.path.join(args.work, n + ".mdb") for n in ("load", "allow")}
    write_db(args.keywords, db["load"], [])
    write_db(args.keywords, db["allow"], KEYWORDS)
    load = tree.add(proxy_tree.CIcap(tree, "load", args.module, db["load"]))
    allow = tree.add(proxy_tree.CIcap(tree, "allow", args.module, db["allow"], extra="corvane.AllowEmptyList on\n"))

    # An empty table is a failed load: at start-up, pages are refused with the reason...
    empty = "the keyword database %s holds no keywords" % db["load"]
    rc, got = client(load, "clean.html", "text/html", "-nopreview", "-no204")
    f.check("empty table at start, fail closed: a block page naming the reason",
            rc == 0 and got is not None and got.startswith(block_page("x")[:200]) and empty.encode() in got,
            repr((got or b"")[-160:]))
    f.check("empty table at start: logged", "no keyword list: %s; pages are refused" % empty in load.read_log(),
            load.read_log()[-300:])
    write_db(args.keywords, db["load"], KEYWORDS)
    reload_and_wait(load, "reloaded %d keywords" % len(KEYWORDS))
    # ... and on a reload, the list in force stays and the log says why.
    write_db(args.keywords, db["load"], [])
    reload_and_wait(load, "reload failed, the list in force stays: " + empty)
    rc, got = client(load, "first.html", "text/html", "-no204")
    f.check("reload onto an empty table keeps the list", got == block_page("博彩"), repr((got or b"")[:60]))
    # An administrator who wants no keywords says so.
    write_db(args.keywords, db["allow"], [])
    reload_and_wait(allow, "reloaded 0 keywords")
    rc, got = client(allow, "first.html", "text/html", "-no204")
    f.check("AllowEmptyList on: an empty table loads, and pages pass", rc == 0 and got == page["first.html"],
            repr((got or b"")[:60]))
    os.killpg(allow.process.pid, signal.SIGKILL)  # its stop is not under test
    allow.process.wait()

    # A reload whose readers stall (SIGSTOP). A large list makes the reload
    # slow enough to catch them; a reader missed is let go and tried again.
    words = KEYWORDS + ["词" + chr(0x5000 + i // 500) + chr(0x6000 + i % 500) for i in range(200000)]
    write_db(args.keywords, db["load"], words)
    loaded = "reloaded %d keywords" % len(words)
    master = load.process.pid
    child = servers(load)[0]
    stopped = stall(load, loaded, {master, child})
    f.check("the master's reader caught stopped", master in stopped.values(), repr(stopped))
    f.check("the child loads while the master's reader stalls", child in stopped.values(), repr(stopped))

    # A reload asked for meanwhile: master and child take it at once, to run after.
    coalesced = "one more will follow"
    before = len(log_lines(load, coalesced))
    load.command("corvane:reload")
    started = time.time()
    while len(log_lines(load, coalesced)) < before + 2 and time.time() - started < 5:
        time.sleep(0.02)
    f.check("a reload during a stalled one: master and child answer at once (under 3 s)",
            time.time() - started < 3, "%.2f s" % (time.time() - started))

    # A child that dies meanwhile is replaced, and the new one serves pages.
    os.kill(child, signal.SIGKILL)
    killed = time.time()
    replaced = None
    while replaced is None and time.time() - killed < 35:
        fresh = [c for c in servers(load) if c != child and proxy_tree.alive(c)]
        if fresh:
            rc, got = client(load, "first.html", "text/html", "-no204")
            if rc == 0 and got == block_page("博彩"):
                replaced = fresh[0]
                break
        time.sleep(0.02)
    took = time.time() - killed
    print("under a stalled reader, a killed child served again after %.2f s" % took, flush=True)
    f.check("a killed child replaced and serving within 3 s while the reader stalls",
            replaced is not None and took < 3, "%.2f s" % took)
    # Forked in the middle of the master's load, it loads the new list itself.
    if replaced is not None:
        proxy_tree.wait_for(lambda: any(("%d/" % replaced) in l for l in log_lines(load, loaded)), 30,
                            "the new child's own load")

    # The reader let go, the master ends its load, and then the one asked for meanwhile.
    before = len([l for l in log_lines(load, loaded) if "main proc" in l])
    resume(stopped)
    proxy_tree.wait_for(lambda: len([l for l in log_lines(load, loaded) if "main proc" in l]) >= before + 2, 30,
                        "the master's two loads")

    # A stop while the readers stall: they are cut short, not waited out.
    stopped = stall(load, loaded, {master} | set(servers(load)))
    started = time.time()
    load.stop()
    took = time.time() - started
    print("c-icap stopped in %.2f s with its readers stalled" % took, flush=True)
    f.check("c-icap stops within 5 s while its readers stall", took < 5 and load.process.poll() is not None,
            "%.2f s" % took)
    f.check("... and leaves no reader behind", not [p for p in stopped if proxy_tree.alive(p)], repr(stopped))
    resume(stopped)


def stall(icap, loaded, parents):
    """Asks for a reload and stops its readers, those of the processes in
    parents, as they start; a reload whose readers were missed is let end
    and asked for again. Returns {reader: parent}."""
    stopped = {}
    for attempt in range(5):
        before = log_lines(icap, loaded)
        icap.command("corvane:reload")
        stopped = stop_readers(parents)
        if icap.process.pid in stopped.values() and log_lines(icap, loaded) == before:
            break
        resume(stopped)
        proxy_tree.wait_for(lambda: len(log_lines(icap, loaded)) >= len(before) + len(parents), 30,
                            "a reload whose readers were missed")
    return stopped


def servers(icap):
    """The instance's c-icap children; its other children are readers."""
    return [c for c in icap.children() if proxy_tree.read("/proc/%d/comm" % c).strip() == "c-icap"]


def log_lines(icap, text):
    return [l for l in icap.read_log().splitlines() if text in l]


def stop_readers(parents):
    """SIGSTOPs the reader programs of parents as they start, for up to 10 s
    or 1 s after the first one; returns {reader: parent}."""
    stopped = {}
    deadline = time.time() + 10
    while time.time() < deadline and len(set(stopped.values())) < len(parents):
        found = subprocess.run(["pgrep", "-f", "corvane-mdb-reader"], capture_output=True, text=True).stdout
        for pid in map(int, found.split()):
            state = proxy_tree.read("/proc/%d/stat" % pid).rpartition(")")[2].split()
            if pid not in stopped and len(state) > 1 and int(state[1]) in parents:
                os.kill(pid, signal.SIGSTOP)
                stopped[pid] = int(state[1])
                deadline = min(deadline, time.time() + 1)
    for pid in stopped:
        proxy_tree.wait_for(lambda: proxy_tree.read("/proc/%d/stat" % pid).rpartition(")")[2][1:2] in "TZ", 5,
                            "reader %d to stop" % pid)
    return stopped


def resume(readers):
    for pid in readers:
        try:
            os.kill(pid, signal.SIGCONT)
        except ProcessLookupError:
            pass


SQUID_ICAP = """\
http_port 127.0.0.1:{down_off} name=down_off
http_port 127.0.0.1:{down_on} name=down_on
http_port 127.0.0.1:{set} name=set
icap_enable on
icap_preview_enable on
icap_preview_size 1024
adaptation_send_client_ip on
icap_service corvane_main respmod_precache icap://127.0.0.1:{icap}/corvane bypass=off
icap_service corvane_down_off respmod_precache icap://127.0.0.1:{dead}/corvane bypass=off
icap_service corvane_down_on respmod_precache icap://127.0.0.1:{dead}/corvane bypass=on
icap_service corvane_a respmod_precache icap://127.0.0.1:{icap2}/corvane bypass=off
icap_service corvane_b respmod_precache icap://127.0.0.1:{icap}/corvane bypass=off
adaptation_service_set corvane_set corvane_a corvane_b
acl html_reply rep_mime_type -i ^text/html
acl on_main myportname main
acl on_down_off myportname down_off
acl on_down_on myportname down_on
acl on_set myportname set
adaptation_access corvane_main allow html_reply on_main
adaptation_access corvane_down_off allow html_reply on_down_off
adaptation_access corvane_down_on allow html_reply on_down_on
adaptation_access corvane_set allow html_reply on_set
adaptation_access corvane_main deny all
adaptation_access corvane_down_off deny all
adaptation_access corvane_down_on deny all
adaptation_access corvane_set deny all
request_header_access Accept-Encoding deny all
request_header_replace Accept-Encoding gzip, deflate
"""


def main(suite=run, options=None):
    """Runs suite(args, failures); options(parser) adds a suite's own arguments."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--module", required=True)
    parser.add_argument("--keywords", required=True)
    parser.add_argument("--work", required=True)
    if options is not None:
        options(parser)
    args = parser.parse_args()
    f = Failures()
    try:
        suite(args, f)
    except Exception:
        traceback.print_exc()
        f.items.append("the suite stopped on an exception")
    print("%d checks, %d failed" % (f.count, len(f.items)))
    for item in f.items:
        print("  " + item)
    return 1 if f.items else 0


if __name__ == "__main__":
    sys.exit(main())
