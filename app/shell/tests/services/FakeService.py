#!/usr/bin/env python3
"""A stand-in of the maker's services for the tests: HTTPS on 127.0.0.1 with a certificate the
test made. Every POST body is stored as <dir>/requests/NNNN-<operation>.json; the answers come
from <dir>/script.json, read at each request: {"<operation>": [answer, ...]} where the answers
are used in turn and the last one repeats. An answer is {"result": {...}} (success envelope),
{"error": {"code": ..., "message": ...}}, {"raw_base64": "..."} (the body as given),
{"raw_size": N} (N bytes of a JSON string), or {"redirect": "url", "status": 302}; "status" with
a raw answer sets its HTTP status. A GET is answered the same way, its operation being the last
part of the path, and is stored with an empty body.
The chosen port is printed on the first line once the server listens."""
import base64
import http.server
import json
import os
import ssl
import sys
import threading

root, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]
lock = threading.Lock()
counter = {"n": 0, "used": {}}


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        self.answer(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.answer(self.rfile.read(length))

    def answer(self, body):
        op = self.path.rstrip("/").split("/")[-1]
        with lock:
            counter["n"] += 1
            n = counter["n"]
            with open(os.path.join(root, "requests", "%04d-%s.json" % (n, op)), "wb") as f:
                f.write(body)
            with open(os.path.join(root, "script.json"), encoding="utf-8") as f:
                script = json.load(f)
            answers = script.get(op) or [{"error": {"code": "server.unknown", "message": op}}]
            used = counter["used"].get(op, 0)
            counter["used"][op] = used + 1
            answer = answers[min(used, len(answers) - 1)]
        if "redirect" in answer:
            self.send_response(answer.get("status", 302))
            self.send_header("Location", answer["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if "raw_base64" in answer:
            data = base64.b64decode(answer["raw_base64"])
        elif "raw_size" in answer:
            data = b'"' + b"a" * (answer["raw_size"] - 2) + b'"'
        elif "error" in answer:
            data = json.dumps({"ok": False, "error": answer["error"]}).encode()
        else:
            data = json.dumps({"ok": True, "result": answer.get("result", {})}).encode()
        self.send_response(answer.get("status", 200))
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


os.makedirs(os.path.join(root, "requests"), exist_ok=True)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
