"""squid, c-icap with srv_corvane.so and a page server, as one process tree
under a work folder, on free ports of 127.0.0.1, stopped together.

Used by the end-to-end suite and by the benchmark. Run it as an unprivileged
user: squid refuses to run as root without dropping to another user.
"""
import ctypes
import os
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CICAP_MODULES = "/usr/lib/x86_64-linux-gnu/c_icap"
EXAMPLES = os.path.normpath(os.path.join(HERE, "..", "..", "..", "icap", "examples"))


def example_conf(name, replacements=()):
    """A shipped squid example without its comments, with this run's paths and
    ports; each replaced text must be found, so the test follows the example."""
    path = os.path.join(EXAMPLES, name)
    with open(path) as f:
        conf = "".join(l for l in f if l.strip() and not l.lstrip().startswith("#"))
    for old, new in replacements:
        if conf.count(old) != 1:
            raise RuntimeError("%r is not once in %s" % (old, path))
        conf = conf.replace(old, new)
    return conf


def shipped_setting(name):
    """The line of the shipped example corvane-squid.conf that sets name, so
    every squid of the tests runs as an administrator's would in that respect."""
    lines = [l for l in example_conf("corvane-squid.conf").splitlines() if l.split(None, 1)[:1] == [name]]
    if len(lines) != 1:
        raise RuntimeError("corvane-squid.conf: expected one %s line, found %d" % (name, len(lines)))
    return lines[0]


def die_with_parent():
    """In a child before exec: its own process group, and SIGTERM when the
    test process dies, even killed, so no part of the tree outlives it."""
    os.setsid()
    ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, timeout, what):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return
        time.sleep(0.02)
    raise RuntimeError("timed out waiting for " + what)


def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def port_open(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


class CIcap:
    """One c-icap server with the corvane service."""

    def __init__(self, tree, name, module, database, extra="", service=None):
        self.name = name
        self.port = free_port()
        self.dir = os.path.join(tree.work, name)
        os.makedirs(self.dir, exist_ok=True)
        self.log = os.path.join(self.dir, "server.log")
        self.control = os.path.join(self.dir, "control")
        conf = os.path.join(self.dir, "c-icap.conf")
        with open(conf, "w") as f:
            if service is None:
                service = "Service corvane %s\ncorvane.KeywordDatabase %s\n" % (module, database)
            f.write(CICAP_CONF.format(dir=self.dir, port=self.port, modules=CICAP_MODULES, service=service,
                                      extra=extra))
        pid = os.path.join(self.dir, "c-icap.pid")
        if os.path.exists(pid):
            os.remove(pid)  # a stale pid file that names a live process stops start-up
        # CICAP_PRELOAD: a sanitizer runtime for c-icap alone, to run a
        # sanitized module in it by hand.
        env = dict(os.environ)
        if env.get("CICAP_PRELOAD"):
            env["LD_PRELOAD"] = env["CICAP_PRELOAD"]
        with open(os.path.join(self.dir, "output"), "w") as output:
            self.process = subprocess.Popen(["c-icap", "-N", "-f", conf], stdout=output, stderr=subprocess.STDOUT,
                                            preexec_fn=die_with_parent, env=env)
        wait_for(lambda: port_open(self.port) or self.process.poll() is not None, 10, name + " to listen")
        if self.process.poll() is not None:
            raise RuntimeError(name + " did not start: " + self.read_log() + read(os.path.join(self.dir, "output")))

    def read_log(self):
        return read(self.log)

    def children(self):
        out = subprocess.run(["ps", "-o", "pid=", "--ppid", str(self.process.pid)], capture_output=True, text=True)
        return [int(p) for p in out.stdout.split()]

    def command(self, name):
        with open(self.control, "w") as f:
            f.write(name)  # no line end: c-icap takes the whole write as the name

    def stop(self):
        stop_process(self.process, signal.SIGTERM)


class Squid:
    def __init__(self, tree, name, body, port=None):
        self.port = port or free_port()
        self.dir = os.path.join(tree.work, name)
        os.makedirs(self.dir, exist_ok=True)
        conf = os.path.join(self.dir, "squid.conf")
        with open(conf, "w") as f:
            f.write(SQUID_CONF.format(dir=self.dir, port=self.port, read_ahead=shipped_setting("read_ahead_gap")) +
                    body)
        with open(os.path.join(self.dir, "output"), "w") as output:
            self.process = subprocess.Popen(["squid", "-N", "-f", conf], stdout=output, stderr=subprocess.STDOUT,
                                            preexec_fn=die_with_parent)
        wait_for(lambda: port_open(self.port) or self.process.poll() is not None, 20, name + " to listen")
        if self.process.poll() is not None:
            raise RuntimeError(name + " did not start; see " + self.dir)

    def helpers(self):
        """Its helpers (the certificate generator): they run in sessions of
        their own, outside its process group, so they are found by parent."""
        out = subprocess.run(["ps", "-o", "pid=", "--ppid", str(self.process.pid)], capture_output=True, text=True)
        return [int(p) for p in out.stdout.split()]

    def stop(self):
        stop_process(self.process, signal.SIGINT)  # ends it faster than SIGTERM


def alive(pid):
    """True while pid runs (a zombie left for init to reap has ended)."""
    state = read("/proc/%d/stat" % pid).rpartition(")")[2].split()
    return bool(state) and state[0] != "Z"


def stop_process(process, sig):
    if process.poll() is not None:
        return
    try:
        os.killpg(process.pid, sig)
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
    except ProcessLookupError:
        pass


class PageServer:
    """tls=(certificate, key) serves HTTPS; url() then names host, which squid
    must map (hosts_file): squid 5.7 fails a bumped bare IP."""

    def __init__(self, tree, root, tls=None, host="127.0.0.1"):
        self.scheme = "https" if tls else "http"
        self.host = host
        port_file = os.path.join(tree.work, "page-server.port")
        if os.path.exists(port_file):
            os.remove(port_file)
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "page_server.py"), root, port_file]
                                        + list(tls or ()), preexec_fn=die_with_parent)
        wait_for(lambda: os.path.exists(port_file), 10, "the page server")
        with open(port_file) as f:
            self.port = int(f.read())

    def url(self, name, **query):
        q = "&".join("%s=%s" % kv for kv in query.items())
        return "%s://%s:%d/%s%s" % (self.scheme, self.host, self.port, name, "?" + q if q else "")

    def stop(self):
        stop_process(self.process, signal.SIGTERM)


class Tree:
    """Everything started through it is stopped by close(), last first."""

    def __init__(self, work):
        self.work = work
        os.makedirs(work, exist_ok=True)
        self.parts = []

    def add(self, part):
        self.parts.append(part)
        return part

    def close(self):
        # squid first, so it makes no new ICAP connections while c-icap stops.
        for part in sorted(reversed(self.parts), key=lambda p: not isinstance(p, Squid)):
            try:
                part.stop()
            except Exception as e:  # stop what else can be stopped
                print("stopping %r: %s" % (part, e), file=sys.stderr)
        self.parts = []


CICAP_CONF = """\
PidFile {dir}/c-icap.pid
CommandsSocket {dir}/control
Timeout 60
MaxKeepAliveRequests 100
KeepAliveTimeout 60
StartServers 1
MaxServers 1
ThreadsPerChild 10
MinSpareThreads 1
MaxSpareThreads 10
MaxRequestsPerChild 0
Port 127.0.0.1:{port}
TmpDir {dir}
ServerLog {dir}/server.log
AccessLog {dir}/access.log
DebugLevel 1
ModulesDir {modules}
ServicesDir {modules}
{service}{extra}
"""

SQUID_CONF = """\
http_port 127.0.0.1:{port} name=main
pid_filename {dir}/squid.pid
cache_log {dir}/cache.log
access_log stdio:{dir}/access.log
cache_store_log none
coredump_dir {dir}
cache deny all
cache_mem 8 MB
shutdown_lifetime 1 seconds
visible_hostname corvane-test
http_access allow localhost
http_access deny all
dns_nameservers 127.0.0.1
# The ICMP pinger runs in a session of its own and outlives squid by some
# 20 s; nothing here needs it.
pinger_enable off
{read_ahead}
"""
