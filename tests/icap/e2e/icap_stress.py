#!/usr/bin/env python3
"""Stress: serial fetches of large clean pages through squid, configured from
the shipped example, and the corvane service; every fetch must end as curl
expects (exit 0) with the page's bytes. It counts what did not, by page and
serving mode, and fails on any.

usage: run-icap-e2e.sh MODULE KEYWORDS_TOOL WORK icap_stress.py [--fetches N] [--sizes-mb 1,5]
           [--read-ahead-gap '16 KB']
(N fetches of each size in each mode, plain and gzip; default 1,000; squid's
read_ahead_gap as in the example unless given.)
"""
import collections
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import icap_e2e  # noqa: E402
import proxy_tree  # noqa: E402

MODES = ("plain", "gzip")


def options(parser):
    parser.add_argument("--fetches", type=int, default=1000)
    parser.add_argument("--sizes-mb", default="1,5")
    parser.add_argument("--read-ahead-gap", help="squid's read_ahead_gap in place of the example's, e.g. '16 KB'")


def run(args, f):
    work = args.work
    db = os.path.join(work, "KeyWordsData.mdb")
    icap_e2e.write_db(args.keywords, db, icap_e2e.KEYWORDS)
    pages, page, put = icap_e2e.page_folder(work)
    sizes = [int(s) for s in args.sizes_mb.split(",")]
    for mb in sizes:
        put("clean-%dmb.html" % mb, icap_e2e.filler(mb << 20, seed=mb))

    tree = proxy_tree.Tree(work)
    try:
        server = tree.add(proxy_tree.PageServer(tree, pages))
        icap = tree.add(proxy_tree.CIcap(tree, "icap", args.module, db))
        body = proxy_tree.example_conf("corvane-squid.conf", [
            ("icap://127.0.0.1:1344/corvane", "icap://127.0.0.1:%d/corvane" % icap.port)])
        if args.read_ahead_gap:
            body += "read_ahead_gap %s\n" % args.read_ahead_gap  # the last line wins
        squid = tree.add(proxy_tree.Squid(tree, "squid", body))
        outcomes = collections.Counter()
        started = time.time()
        for mb in sizes:
            name = "clean-%dmb.html" % mb
            for mode in MODES:
                url = server.url(name, mode=mode)
                for _ in range(args.fetches):
                    try:
                        rc, st, hd, bd = icap_e2e.fetch(squid.port, url, [], 120)
                        outcome = "ok" if rc == 0 and st == 200 and bd == page[name] else \
                            "curl %d, status %d, %s bytes" % (rc, st, "right" if bd == page[name] else len(bd))
                    except ValueError as e:  # a chunked body without its end
                        outcome = str(e)
                    outcomes[(mb, mode, outcome)] += 1
        took = time.time() - started
    finally:
        tree.close()
    total = sum(outcomes.values())
    print("%d fetches in %.0f s" % (total, took))
    for (mb, mode, outcome), n in sorted(outcomes.items()):
        print("  %d MB %-5s %5d  %s" % (mb, mode, n, outcome))
        f.check("%d MB %s fetches end whole" % (mb, mode), outcome == "ok", "%d: %s" % (n, outcome))


if __name__ == "__main__":
    sys.exit(icap_e2e.main(run, options))
