#!/usr/bin/env python3
"""A 20 MB clean HTTPS page with 1,000 keywords: through squid decrypting it
(ssl-bump) with the corvane ICAP service, against squid decrypting alone,
side by side in one run (medians of 5), with c-icap's echo service beside
them for what ICAP itself costs.

usage: icap-https-bench.sh [BUILD_DIR]   (the native build: build/native)
"""
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "icap", "e2e"))
sys.path.insert(0, HERE)
import bump_tree  # noqa: E402
import proxy_tree  # noqa: E402
from icap_bench import clean_page_and_list, cpu_seconds, parse_arguments, report_cut_short, timed_fetch  # noqa: E402


def main():
    args = parse_arguments(20)
    work = args.work
    pages, page, db = clean_page_and_list(args, 18)
    size = len(page)

    certs = bump_tree.Certificates(work, [bump_tree.ORIGIN])
    tree = proxy_tree.Tree(work)
    try:
        server = tree.add(proxy_tree.PageServer(tree, pages, tls=(certs.origin_cert, certs.origin_key),
                                                host=bump_tree.ORIGIN))
        icap = tree.add(proxy_tree.CIcap(tree, "icap", args.module, db))
        # c-icap's echo service, for what ICAP costs with no scan at all. It
        # answers every second request with a 204; only its echoes count.
        echo = tree.add(proxy_tree.CIcap(tree, "echo", None, None, service="Service echo srv_echo.so\n"))
        squid = tree.add(bump_tree.BumpSquid(tree, "squid", certs, icap.port, [bump_tree.ORIGIN], [],
                                             echo_port=echo.port))
        url = server.url("big.html", type="text/html;%20charset=" + args.charset)
        ports = {"corvane": squid.bump, "alone": squid.bump_alone, "echo": squid.bump_echo}
        times = {name: [] for name in ports}
        squid_cpu = {name: [] for name in ports}  # squid is one thread: its CPU bounds the ratio
        for port in ports.values():  # warm every path, and the minted certificate
            timed_fetch(port, url, "--cacert", certs.bump_ca)
        for _ in range(2 * args.runs):
            for name, port in ports.items():
                if name != "echo" and len(times[name]) == args.runs:
                    continue
                before = cpu_seconds(squid.process.pid)
                took, out = timed_fetch(port, url, "--cacert", certs.bump_ca)
                assert out == "200 %d" % size, out
                times[name].append(took)
                squid_cpu[name].append(cpu_seconds(squid.process.pid) - before)
        answers = [line.split()[-1] for line in proxy_tree.read(os.path.join(echo.dir, "access.log")).splitlines()
                   if " RESPMOD " in line]
        echoed = [t for t, code in zip(times["echo"], answers[1:]) if code == "200"]  # answers[0]: the warm-up
    finally:
        tree.close()
    mf, ma = statistics.median(times["corvane"]), statistics.median(times["alone"])
    print("%d MB clean %s page over HTTPS, %d keywords, medians of %d"
          % (args.size_mb, args.charset, args.list_size, args.runs))
    print("  bump + corvane: %.3f s   bump alone: %.3f s   ratio %.2fx (goal: at most 1.3x)" % (mf, ma, mf / ma))
    if echoed:
        me = statistics.median(echoed)
        print("  bump + c-icap's echo service (ICAP with no scan, %d echoes): %.3f s   ratio %.2fx"
              % (len(echoed), me, me / ma))
    sf, sa = statistics.median(squid_cpu["corvane"]), statistics.median(squid_cpu["alone"])
    print("  squid's CPU per page: bump + corvane %.3f s   bump alone %.3f s   ratio %.2fx" % (sf, sa, sf / sa))
    print("  runs: corvane %s; alone %s" % (" ".join("%.3f" % t for t in times["corvane"]),
                                             " ".join("%.3f" % t for t in times["alone"])))
    report_cut_short(ports)


if __name__ == "__main__":
    main()
