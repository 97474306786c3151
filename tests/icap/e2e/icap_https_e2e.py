#!/usr/bin/env python3
"""End to end over HTTPS: curl through squid decrypting with its bump CA,
srv_corvane.so in c-icap, and an HTTPS origin with its own CA, all made for
this run. What a user behind the proxy sees, and what squid must not decrypt.

usage: icap_https_e2e.py --module srv_corvane.so --keywords corvane-keywords --work DIR
Run as an unprivileged user (run-icap-e2e.sh arranges that under root).
"""
import os
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bump_tree  # noqa: E402
import icap_e2e  # noqa: E402
import proxy_tree  # noqa: E402
from icap_e2e import KEYWORDS, WINDOW, block_page, write_db  # noqa: E402


def curl(proxy_port, url, cacert, timeout=30):
    """(curl's exit code, status, headers dict lower-case, body)."""
    extra = ["--suppress-connect-headers"] + (["--cacert", cacert] if cacert else [])
    return icap_e2e.fetch(proxy_port, url, extra, timeout)


def icap_requests(icap):
    """How many requests c-icap has answered, from its access log."""
    return len(proxy_tree.read(os.path.join(icap.dir, "access.log")).splitlines())


def issuer(proxy_port, host, port, cacert):
    """The issuer of the certificate a client behind the proxy is shown."""
    r = subprocess.run(["curl", "-s", "-v", "-o", "/dev/null", "--max-time", "30", "-x",
                        "http://127.0.0.1:%d" % proxy_port, "--cacert", cacert,
                        "https://%s:%d/clean.html" % (host, port)], capture_output=True, text=True, errors="replace")
    return [l.strip() for l in r.stderr.splitlines() if "issuer:" in l]


def private(path):
    """A key file squid reads: this user's, nobody else may read it."""
    st = os.stat(path)
    return st.st_uid == os.getuid() and stat.S_IMODE(st.st_mode) & 0o077 == 0


def run(args, f):
    work = args.work
    db = os.path.join(work, "KeyWordsData.mdb")
    write_db(args.keywords, db, KEYWORDS)
    pages, page, put = icap_e2e.page_folder(work)
    late = icap_e2e.put_shared_pages(put)
    put("image.png", b"\x89PNG\r\n\x1a\n" + "博彩".encode("gbk") * 100)

    certs = bump_tree.Certificates(work, [bump_tree.ORIGIN, bump_tree.SPLICED])
    f.check("bump CA key readable by squid's user alone", private(certs.bump_pem),
            oct(os.stat(certs.bump_pem).st_mode))
    f.check("certificate helper's database closed to others", private(certs.certgen_db),
            oct(os.stat(certs.certgen_db).st_mode))

    tree = proxy_tree.Tree(work)
    try:
        server = tree.add(proxy_tree.PageServer(tree, pages, tls=(certs.origin_cert, certs.origin_key),
                                                host=bump_tree.ORIGIN))
        icap = tree.add(proxy_tree.CIcap(tree, "icap", args.module, db))
        squid = tree.add(bump_tree.BumpSquid(tree, "squid", certs, icap.port,
                                             [bump_tree.ORIGIN, bump_tree.SPLICED], [bump_tree.SPLICED]))

        def fetch(name, cacert=certs.bump_ca, **query):
            return curl(squid.bump, server.url(name, **query), cacert)

        # Decrypted pages are filtered exactly like plain ones.
        for mode in ("plain", "gzip"):
            rc, st, hd, bd = fetch("clean.html", mode=mode)
            f.check("HTTPS clean page %s byte for byte" % mode, rc == 0 and st == 200 and bd == page["clean.html"],
                    "curl %d, status %d, %d bytes" % (rc, st, len(bd)))
        rc, st, hd, bd = fetch("first.html")
        f.check("HTTPS keyword in the first window: block page", rc == 0 and bd == block_page("博彩") and
                hd.get("content-type") == "text/html; charset=GB2312", "%r %r" % (hd.get("content-type"), bd[:60]))
        for mode in ("plain", "gzip"):
            rc, st, hd, bd = fetch("late.html", mode=mode)
            f.check("HTTPS late keyword %s: the windows before it, then the block page" % mode,
                    rc == 0 and bd == late[:2 * WINDOW] + block_page("违禁品"), "curl %d, %d bytes" % (rc, len(bd)))
        log = icap.read_log()
        f.check("HTTPS block logged with its scheme",
                "blocked https://%s:%d/late.html" % (bump_tree.ORIGIN, server.port) in log, log[-400:])

        rc, st, hd, bd = fetch("image.png", type="image/png")
        f.check("HTTPS png untouched", rc == 0 and bd == page["image.png"], "curl %d, %d bytes" % (rc, len(bd)))

        shown = issuer(squid.bump, bump_tree.ORIGIN, server.port, certs.bump_ca)
        f.check("a bumped site shows the bump CA's certificate", any("Corvane test bump CA" in l for l in shown),
                repr(shown))

        # Without the bump CA a client gets a certificate error, never the page.
        for trusts, cacert in (("the system's CAs", None), ("the origin's CA", certs.origin_ca)):
            rc, st, hd, bd = fetch("clean.html", cacert=cacert)
            f.check("client trusting %s alone refused" % trusts, rc == 60 and page["clean.html"] not in bd,
                    "curl %d" % rc)

        # A spliced site: the origin's own certificate, and the service sees
        # nothing, not even a keyword page.
        before = icap_requests(icap)
        spliced = "https://%s:%d/first.html" % (bump_tree.SPLICED, server.port)
        rc, st, hd, bd = curl(squid.bump, spliced, certs.origin_ca)
        f.check("spliced site passes untouched", rc == 0 and bd == page["first.html"], "curl %d %r" % (rc, bd[:60]))
        shown = issuer(squid.bump, bump_tree.SPLICED, server.port, certs.origin_ca)
        f.check("spliced site shows the origin's certificate", any("Test origin CA" in l for l in shown), repr(shown))
        f.check("spliced site reaches no ICAP request", icap_requests(icap) == before,
                "%d -> %d" % (before, icap_requests(icap)))
        f.check("the counter counts: a bumped page is one ICAP request",
                fetch("first.html")[3] == block_page("博彩") and icap_requests(icap) == before + 1,
                "%d -> %d" % (before, icap_requests(icap)))

        helpers = squid.helpers()
        f.check("the certificate helper runs", len(helpers) >= 1, repr(helpers))
        squid.stop()
        f.check("the certificate helper ends with squid", not any(proxy_tree.alive(p) for p in helpers),
                repr(helpers))
    finally:
        tree.close()


if __name__ == "__main__":
    sys.exit(icap_e2e.main(run))
