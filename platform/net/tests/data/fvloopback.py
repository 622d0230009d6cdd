#!/usr/bin/env python3
"""Loopback HTTP server for the tests of the HTTP client and the HTML resource loader.

Listens on 127.0.0.1 at a free port, prints "PORT <n>" on its first line and serves until its
standard input closes (or, with --seconds N, for N seconds). Every answer is built from the query string, so a test states what it
wants in the URL:

  /r?status=200&body=text&n=bytes&hex=e974&type=text/html&h=Name:Value&chunked=1&delay_ms=0
  /chain?n=3               three relative redirects, then "end"
  /go?to=URL&code=302      one redirect to URL (absolute or relative)
  /etag?tag=v1&cc=no-cache 200 with that ETag; 304 when If-None-Match carries it
  /lm?cc=                  200 with Last-Modified; 304 when If-Modified-Since equals it
  /echo, /any/path/echo    the request as JSON (method, path, headers, body)
  /hits?path=/x            how many requests reached path /x (any query), or /x?q (that query)
  /endless                 a body that never ends
  /trickle                 one byte a second
  /bigheaders?kb=1024      that many KiB of response headers
  /cookies?n=10000         n Set-Cookie headers
  /gzip?n=bytes            a gzip body of n zero bytes, with Content-Encoding gzip
"""
import gzip
import json
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HITS = {}
LOCK = threading.Lock()
LAST_MODIFIED = "Sun, 06 Nov 1994 08:49:37 GMT"


PATTERN = bytes(range(256)) * 4096  # 1 MiB


def pattern(n):
    if n <= len(PATTERN):
        return PATTERN[:n]
    return (PATTERN * (n // len(PATTERN) + 1))[:n]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True  # headers and body go out as separate writes

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=(), chunked=False, ctype="application/octet-stream"):
        self.send_response(status)
        if ctype:
            self.send_header("Content-Type", ctype)
        for name, value in headers:
            self.send_header(name, value)
        if status in (204, 304) or 100 <= status < 200:
            self.end_headers()
            return
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            step = max(1, len(body) // 7 + 1)
            for i in range(0, len(body), step):
                part = body[i:i + step]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        q = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        one = lambda k, d="": q.get(k, [d])[0]
        with LOCK:
            HITS[url.path] = HITS.get(url.path, 0) + 1
            if url.query:
                HITS[self.path] = HITS.get(self.path, 0) + 1
        length = int(self.headers.get("Content-Length") or 0)
        body_in = self.rfile.read(length) if length else b""
        if url.path == "/r":
            if one("delay_ms"):
                time.sleep(int(one("delay_ms")) / 1000.0)
            if one("hex"):
                body = bytes.fromhex(one("hex"))
            else:
                body = pattern(int(one("n"))) if one("n") else one("body").encode("utf-8")
            headers = [tuple(h.split(":", 1)) for h in q.get("h", [])]
            self.reply(int(one("status", "200")), body, headers, one("chunked") == "1",
                       one("type", "text/plain" if not one("n") else "application/octet-stream"))
        elif url.path == "/chain":
            n = int(one("n", "0"))
            if n > 0:
                self.reply(302, b"moved", [("Location", "chain?n=%d" % (n - 1))])
            else:
                self.reply(200, b"end", ctype="text/plain")
        elif url.path == "/go":
            self.reply(int(one("code", "302")), b"moved", [("Location", one("to"))])
        elif url.path == "/etag":
            tag = '"%s"' % one("tag", "v1")
            headers = [("ETag", tag)] + ([("Cache-Control", one("cc"))] if one("cc") else [])
            if self.headers.get("If-None-Match") == tag:
                self.reply(304, b"", headers, ctype="")
            else:
                self.reply(200, ("body " + tag).encode(), headers, ctype=one("type", "text/plain"))
        elif url.path == "/lm":
            headers = [("Last-Modified", LAST_MODIFIED), ("Date", "Mon, 07 Nov 1994 08:49:37 GMT")]
            if one("cc"):
                headers.append(("Cache-Control", one("cc")))
            if self.headers.get("If-Modified-Since") == LAST_MODIFIED:
                self.reply(304, b"", headers, ctype="")
            else:
                self.reply(200, b"modified body", headers, ctype="text/plain")
        elif url.path.endswith("/echo"):
            info = {"method": self.command, "path": self.path,
                    "headers": {k.lower(): v for k, v in self.headers.items()},
                    "body": body_in.decode("latin-1")}
            self.reply(200, json.dumps(info).encode(), ctype="application/json")
        elif url.path == "/hits":
            with LOCK:
                n = HITS.get(one("path"), 0)
            self.reply(200, str(n).encode(), ctype="text/plain")
        elif url.path == "/endless":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.end_headers()
            block = b"x" * 65536
            try:
                for _ in range(1 << 20):  # at most 64 GiB: bounded, the client stops long before
                    self.wfile.write(block)
            except OSError:
                pass
            self.close_connection = True
        elif url.path == "/trickle":
            self.send_response(200)
            self.send_header("Content-Length", "600")
            self.end_headers()
            try:
                for _ in range(600):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                pass
            self.close_connection = True
        elif url.path == "/bigheaders":
            self.send_response(200)
            for i in range(int(one("kb", "1024"))):
                self.send_header("X-Filler-%d" % i, "y" * 1000)
            self.send_header("Content-Length", "2")
            self.end_headers()
            try:
                self.wfile.write(b"ok")
            except OSError:
                pass
            self.close_connection = True
        elif url.path == "/cookies":
            headers = [("Set-Cookie", "c%d=v%d; Path=/" % (i, i)) for i in range(int(one("n", "10")))]
            self.reply(200, b"cookies", headers, ctype="text/plain")
        elif url.path == "/gzip":
            # No time stamp in the header, so two fetches of one URL give the same bytes.
            body = gzip.compress(b"\0" * int(one("n", "1000")), mtime=0)
            self.reply(200, body, [("Content-Encoding", "gzip")], ctype="text/plain")
        else:
            self.reply(404, b"not found", ctype="text/plain")

    def handle_guarded(self):
        try:
            self.handle_any()
        except OSError:  # the client stopped reading: a cap or a cancel did its work
            self.close_connection = True

    do_GET = do_POST = do_HEAD = do_PUT = handle_guarded


class Server(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], OSError):  # resets by a stopping client are expected
            super().handle_error(request, client_address)


def main():
    server = Server(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    if len(sys.argv) == 3 and sys.argv[1] == "--seconds":
        time.sleep(float(sys.argv[2]))  # a benchmark's server ends on its own
    else:
        sys.stdin.read()  # the test closes our input when it ends
    server.shutdown()


if __name__ == "__main__":
    main()
