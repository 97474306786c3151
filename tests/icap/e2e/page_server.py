#!/usr/bin/env python3
"""Serves the files of one folder on 127.0.0.1 for the ICAP end-to-end suite.

GET /NAME?mode=MODE&type=TYPE
  mode: plain (Content-Length), chunked (small uneven chunks), gzip (gzip body,
        chunked), deflate, close (no length, the connection ends the body),
        gzipped (the file is gzip already: sent as it is, Content-Encoding:
        gzip, Content-Length), gzip-cut (the gzip body's first half only,
        Content-Length saying so: the origin's own truncation).
  type: the Content-Type to send (default "text/html").
GET /headers  answers with the request headers it received, as text/html.
The chosen port is written to the file given as the second argument; a
certificate and its key, as third and fourth, make it serve HTTPS.
"""
import gzip
import http.server
import os
import ssl
import sys
import urllib.parse
import zlib

ROOT = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        mode = query.get("mode", "plain")
        ctype = query.get("type", "text/html")
        if url.path == "/headers":
            body = "".join("%s: %s\n" % kv for kv in self.headers.items()).encode()
            return self.send_body(body, "text/html", "plain")
        path = os.path.join(ROOT, os.path.basename(url.path))
        if not os.path.isfile(path):
            self.send_error(404)
            return
        if mode == "plain" and os.path.getsize(path) > 1 << 20:
            return self.send_file(path, ctype)
        with open(path, "rb") as f:
            body = f.read()
        self.send_body(body, ctype, mode)

    def send_file(self, path, ctype):
        # Large pages go out as they are read, so the server holds little.
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(os.path.getsize(path)))
        self.end_headers()
        with open(path, "rb") as f:
            while True:
                block = f.read(1 << 16)
                if not block:
                    break
                self.wfile.write(block)

    def send_body(self, body, ctype, mode):
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        if mode in ("gzip", "gzipped", "gzip-cut"):
            if mode != "gzipped":
                body = gzip.compress(body)
            if mode == "gzip-cut":
                body = body[:len(body) // 2]
            self.send_header("Content-Encoding", "gzip")
            if mode != "gzip":
                mode = "plain"
        elif mode == "deflate":
            body = zlib.compress(body)
            self.send_header("Content-Encoding", "deflate")
        if mode == "close":
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True
            return
        if mode == "plain":
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        sizes = [1, 7, 300, 4093, 1500, 8200]
        pos, i = 0, 0
        while pos < len(body):
            n = sizes[i % len(sizes)]
            chunk = body[pos:pos + n]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            self.wfile.flush()
            pos += n
            i += 1
        self.wfile.write(b"0\r\n\r\n")


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) > 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(sys.argv[2] + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(sys.argv[2] + ".tmp", sys.argv[2])
    server.serve_forever()


if __name__ == "__main__":
    main()
