#!/usr/bin/env python3
"""A 50 MB clean HTML page with 1,000 keywords: through squid with the corvane
ICAP service, against squid alone, side by side in one run (medians of 5),
and the peak RSS of the c-icap child that served it.

usage: icap-bench.sh [BUILD_DIR]   (the native build: build/native)
"""
import argparse
import collections
import os
import random
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "icap", "e2e"))
import proxy_tree  # noqa: E402

# Keywords start with characters the page never holds, so the page is clean,
# and go on with characters it is full of, so the matcher meets near misses.
PAGE_CHARS = "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处理府研质"
KEYWORD_FIRST = "赌博彩禁违毒枪贩爆诈骗嫖娼淫秽"


def page_text(n, rng, encoding):
    lines = [("<p>%s</p>\n" % "".join(rng.choice(PAGE_CHARS) for _ in range(60))).encode(encoding)
             for _ in range(4000)]
    out = bytearray(b"<html><head><title>bench</title></head><body>\n")
    while len(out) < n:
        out += b"".join(rng.choice(lines) for _ in range(1000))
    return bytes(out[:n - len(b"</body></html>\n")]) + b"</body></html>\n"


def keywords(count, rng):
    words = set()
    while len(words) < count:
        words.add(rng.choice(KEYWORD_FIRST) + "".join(rng.choice(PAGE_CHARS) for _ in range(rng.randint(1, 4))))
    return sorted(words)


def timed_fetch(port, url, *curl_args):
    started = time.perf_counter()
    r = subprocess.run(["curl", "-s", "-S", "-x", "http://127.0.0.1:%d" % port, "-o", "/dev/null", "-w",
                        "%{http_code} %{size_download}"] + list(curl_args) + [url], capture_output=True, text=True)
    took = time.perf_counter() - started
    if r.returncode == 18 and r.stdout.startswith("200 "):
        # squid 5.7 may end an adapted body larger than its read_ahead_gap
        # without the last chunk (see corvane-squid.conf): the time counts,
        # the fault is reported.
        CUT_SHORT[port] += 1
    elif r.returncode != 0:
        raise RuntimeError("curl through port %d: exit %d, %s %s" % (port, r.returncode, r.stdout, r.stderr))
    return took, r.stdout


CUT_SHORT = collections.Counter()  # fetches by proxy port that curl saw end without the last chunk


def report_cut_short(ports):
    for name, port in ports.items():
        if CUT_SHORT[port]:
            print("  %s: %d fetches ended without their last chunk (squid's read_ahead_gap is below the page)"
                  % (name, CUT_SHORT[port]))


def cpu_seconds(pid):
    """User and system CPU time of a process so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def parse_arguments(default_mb):
    parser = argparse.ArgumentParser()
    parser.add_argument("--module", required=True)
    parser.add_argument("--keywords-tool", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--list-size", type=int, default=1000)
    parser.add_argument("--size-mb", type=int, default=default_mb)
    parser.add_argument("--charset", choices=("gbk", "utf-8"), default="gbk")
    return parser.parse_args()


def clean_page_and_list(args, seed):
    """Writes the clean page (pages/big.html) and a keyword database of which no
    word is in it; returns (pages folder, page bytes, database)."""
    rng = random.Random(seed)
    pages = os.path.join(args.work, "pages")
    os.makedirs(pages, exist_ok=True)
    page = page_text(args.size_mb * 1024 * 1024, rng, args.charset)
    with open(os.path.join(pages, "big.html"), "wb") as f:
        f.write(page)
    words = keywords(args.list_size, rng)
    text = page.decode(args.charset, errors="replace")
    assert not any(w in text for w in words)  # the page is clean
    del text
    listing = os.path.join(args.work, "keywords.txt")
    with open(listing, "w", encoding="utf-8") as f:
        f.write("".join(w + "\n" for w in words))
    db = os.path.join(args.work, "KeyWordsData.mdb")
    subprocess.run([args.keywords_tool, "create", "--force", db, listing], check=True, stdout=subprocess.DEVNULL)
    return pages, page, db


def main():
    args = parse_arguments(50)
    work = args.work
    pages, page, db = clean_page_and_list(args, 17)
    size = len(page)

    tree = proxy_tree.Tree(work)
    try:
        server = tree.add(proxy_tree.PageServer(tree, pages))
        icap = tree.add(proxy_tree.CIcap(tree, "icap", args.module, db))
        # c-icap's echo service, for what ICAP costs with no scan at all. It
        # answers every second request with a 204; only its echoes count.
        echo = tree.add(proxy_tree.CIcap(tree, "echo", None, None, service="Service echo srv_echo.so\n"))
        plain, floor = proxy_tree.free_port(), proxy_tree.free_port()
        squid = tree.add(proxy_tree.Squid(tree, "squid", SQUID.format(icap=icap.port, plain=plain, echo=echo.port,
                                                                      floor=floor)))
        url = server.url("big.html", type="text/html;%20charset=" + args.charset)
        ports = {"corvane": squid.port, "alone": plain, "echo": floor}
        times = {name: [] for name in ports}
        for port in ports.values():  # warm every path once
            timed_fetch(port, url)
        child, echo_child = icap.children()[0], echo.children()[0]
        cpu = {"corvane": 0.0, "echo": 0.0}
        for _ in range(2 * args.runs):
            for name, port in ports.items():
                if name != "echo" and len(times[name]) == args.runs:
                    continue
                pid = {"corvane": child, "echo": echo_child}.get(name)
                before = cpu_seconds(pid) if pid else 0
                took, out = timed_fetch(port, url)
                assert out == "200 %d" % size, out
                times[name].append(took)
                if pid:
                    cpu[name] += cpu_seconds(pid) - before
        filtered, alone = times["corvane"], times["alone"]
        answers = [line.split()[-1] for line in proxy_tree.read(os.path.join(echo.dir, "access.log")).splitlines()
                   if " RESPMOD " in line]
        echoed = [t for t, code in zip(times["echo"], answers[1:]) if code == "200"]  # answers[0]: the warm-up
        echo_cpu = cpu["echo"] / max(1, len(echoed))
        with open("/proc/%d/status" % child) as f:
            hwm = [line.split()[1] for line in f if line.startswith("VmHWM:")][0]
        db_kb = os.path.getsize(db) // 1024
    finally:
        tree.close()
    mf, ma = statistics.median(filtered), statistics.median(alone)
    print("%d MB clean %s page, %d keywords, medians of %d" % (args.size_mb, args.charset, args.list_size, args.runs))
    print("  squid + corvane: %.3f s   squid alone: %.3f s   ratio %.2fx (goal: at most 1.5x)" % (mf, ma, mf / ma))
    if echoed:
        me = statistics.median(echoed)
        print("  squid + c-icap's echo service (ICAP with no scan, %d echoes): %.3f s   ratio %.2fx"
              % (len(echoed), me, me / ma))
        print("  corvane over echo: %.2fx; c-icap child CPU per page: corvane %.3f s, echo %.3f s"
              % (mf / me, cpu["corvane"] / args.runs, echo_cpu))
    print("  c-icap child peak RSS: %s kB (keyword database %d kB; goal: under 16 MB plus the list)" % (hwm, db_kb))
    report_cut_short(ports)


SQUID = """\
http_port 127.0.0.1:{plain} name=plain
http_port 127.0.0.1:{floor} name=floor
icap_enable on
icap_preview_enable on
icap_preview_size 1024
icap_service corvane_resp respmod_precache icap://127.0.0.1:{icap}/corvane bypass=off
acl html_reply rep_mime_type -i ^text/html
acl on_main myportname main
adaptation_access corvane_resp allow html_reply on_main
adaptation_access corvane_resp deny all
icap_service echo_resp respmod_precache icap://127.0.0.1:{echo}/echo bypass=off
acl on_floor myportname floor
adaptation_access echo_resp allow html_reply on_floor
adaptation_access echo_resp deny all
"""

if __name__ == "__main__":
    main()
