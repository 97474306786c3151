"""The HTTPS side of the proxy tree: certificates made for one run, an HTTPS
origin with host names, and squid decrypting it (ssl-bump) in front of the
corvane service. Used by the HTTPS end-to-end suite and the benchmark.
"""
import os
import socket
import subprocess

import proxy_tree

HERE = os.path.dirname(os.path.abspath(__file__))
BUMP_CA_SCRIPT = os.path.normpath(os.path.join(HERE, "..", "..", "..", "scripts", "corvane-bump-ca"))
CERTGEN = "/usr/lib/squid/security_file_certgen"

ORIGIN = "origin.test"
SPLICED = "spliced.test"  # in the splice list: never decrypted


def openssl(*args):
    r = subprocess.run(["openssl"] + list(args), capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError("openssl %s: %s" % (args[0], r.stderr))


def free_ports(n):
    """n distinct free ports: each stays bound until all are chosen."""
    held = []
    try:
        for _ in range(n):
            s = socket.socket()
            held.append(s)
            s.bind(("127.0.0.1", 0))
        return [s.getsockname()[1] for s in held]
    finally:
        for s in held:
            s.close()


class Certificates:
    """An origin CA with one origin certificate for every host name, and the
    bump CA made as an administrator makes it, with its helper's database."""

    def __init__(self, work, hosts):
        self.dir = os.path.join(work, "certs")
        os.makedirs(self.dir, exist_ok=True)
        d = self.dir
        self.origin_ca = os.path.join(d, "origin-ca.crt")
        self.origin_cert = os.path.join(d, "origin.crt")
        self.origin_key = os.path.join(d, "origin.key")
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Test origin CA",
                "-keyout", os.path.join(d, "origin-ca.key"), "-out", self.origin_ca)
        openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + hosts[0],
                "-keyout", self.origin_key, "-out", os.path.join(d, "origin.csr"))
        ext = os.path.join(d, "origin.ext")
        with open(ext, "w") as f:
            f.write("subjectAltName=%s\n" % ",".join("DNS:" + h for h in hosts))
        openssl("x509", "-req", "-in", os.path.join(d, "origin.csr"), "-CA", self.origin_ca,
                "-CAkey", os.path.join(d, "origin-ca.key"), "-CAcreateserial", "-days", "2",
                "-extfile", ext, "-out", self.origin_cert)

        user = str(os.getuid())
        bump = os.path.join(work, "bump")
        subprocess.run([BUMP_CA_SCRIPT, "create", "--dir", bump, "--owner", user, "--days", "2",
                        "--name", "Corvane test bump CA"], check=True, stdout=subprocess.DEVNULL)
        self.bump_pem = os.path.join(bump, "bump-ca.pem")  # certificate and key, squid's alone
        self.bump_ca = os.path.join(bump, "bump-ca.crt")  # what clients trust
        self.certgen_db = os.path.join(work, "certgen-db")
        subprocess.run([BUMP_CA_SCRIPT, "init-db", "--owner", user, self.certgen_db], check=True,
                       stdout=subprocess.DEVNULL)


ECHO_CONF = """\
icap_service echo_resp respmod_precache icap://127.0.0.1:{port}/echo bypass=off
acl on_echo myportname bump_echo
adaptation_access echo_resp allow html_reply on_echo
adaptation_access echo_resp deny all
"""


class BumpSquid(proxy_tree.Squid):
    """squid with ssl-bump ports: `bump` hands HTML to the corvane service
    on icap_port, `bump_alone` only decrypts (the benchmark's baseline), and
    with echo_port `bump_echo` hands it to c-icap's echo service there."""

    def __init__(self, tree, name, certs, icap_port, hosts, nobump, echo_port=None):
        main, self.bump, self.bump_alone, self.bump_echo = free_ports(4)
        d = os.path.join(tree.work, name)
        os.makedirs(d, exist_ok=True)
        hosts_file = os.path.join(d, "hosts")
        with open(hosts_file, "w") as f:
            f.write("127.0.0.1 %s\n" % " ".join(hosts))
        nobump_file = os.path.join(d, "nobump")
        with open(nobump_file, "w") as f:
            f.write("".join(h + "\n" for h in nobump))
        here = "http_port 127.0.0.1:%d name=bump " % self.bump
        body = proxy_tree.example_conf("corvane-squid-bump.conf", [
            ("http_port 3128 ", here),
            ("/etc/squid/corvane-bump/bump-ca.pem", certs.bump_pem),
            ("/var/spool/squid/ssl_db", certs.certgen_db),
            ("/etc/squid/corvane-nobump.txt", nobump_file),
            ("cafile=/etc/ssl/certs/ca-certificates.crt", "cafile=%s default-ca=off" % certs.origin_ca),
            ("icap://127.0.0.1:1344/corvane", "icap://127.0.0.1:%d/corvane" % icap_port),
            ("adaptation_access corvane_resp allow html_reply\n",
             "acl filtered myportname bump\nadaptation_access corvane_resp allow html_reply filtered\n"),
        ])
        # bump_alone: the same port, but only decrypting (the benchmark's baseline).
        line = next(l for l in body.splitlines() if l.startswith(here))
        body += line.replace(here, "http_port 127.0.0.1:%d name=bump_alone " % self.bump_alone) + "\n"
        if echo_port:
            # bump_echo: through c-icap's echo service, what ICAP costs with no scan.
            body += line.replace(here, "http_port 127.0.0.1:%d name=bump_echo " % self.bump_echo) + "\n"
            body += ECHO_CONF.format(port=echo_port)
        body += "hosts_file %s\n" % hosts_file
        super().__init__(tree, name, body, port=main)
        for port in (self.bump, self.bump_alone) + ((self.bump_echo,) if echo_port else ()):
            proxy_tree.wait_for(lambda: proxy_tree.port_open(port), 10, "squid's bump port")

    def stop(self):
        helpers = self.helpers()
        super().stop()
        # They end when squid closes their pipes; none may outlive the tree.
        proxy_tree.wait_for(lambda: not any(proxy_tree.alive(p) for p in helpers), 10, "squid's helpers to end")
