"""The broadcaster's web server: station lists, pictures, playlists, the site, HLS, the video
file and the component archives, from the instance's www folder.

Tests steer it through /__control/: answer a path with a fixed status, delay the answer,
or send it slowly. Every request is logged with its User-Agent.

    python3 -m bcast.httpd INSTANCE_JSON
"""

import json
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CONTROL = "/__control/"
TYPES = {
    ".dat": "text/plain; charset=utf-8", ".html": "text/html; charset=utf-8",
    ".jpg": "image/jpeg", ".m3u8": "application/vnd.apple.mpegurl", ".ts": "video/mp2t",
    ".mp4": "video/mp4", ".pls": "audio/x-scpls", ".m3u": "audio/x-mpegurl",
    ".zip": "application/zip", ".sig": "application/octet-stream", ".txt": "text/plain",
}
NO_CACHE = (".m3u8", ".dat")


class Rules:
    """Per-path behaviour set by tests. A rule path ending in "*" matches by prefix."""

    def __init__(self):
        self.lock = threading.Lock()
        self.rules = {}

    def set(self, path, **values):
        with self.lock:
            rule = dict(self.rules.get(path, {}))
            rule.update({k: v for k, v in values.items() if v is not None})
            self.rules[path] = rule

    def clear(self, path=None):
        with self.lock:
            if path is None:
                self.rules.clear()
            else:
                self.rules.pop(path, None)

    def match(self, path):
        with self.lock:
            if path in self.rules:
                return dict(self.rules[path])
            best = None
            for key, rule in self.rules.items():
                if key.endswith("*") and path.startswith(key[:-1]):
                    if best is None or len(key) > len(best[0]):
                        best = (key, rule)
            return dict(best[1]) if best else {}

    def snapshot(self):
        with self.lock:
            return dict(self.rules)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, addr, root, log_path):
        super().__init__(addr, Handler)
        self.root = os.path.realpath(root)
        self.rules = Rules()
        self.log_lock = threading.Lock()
        self.log_file = open(log_path, "a", buffering=1, encoding="utf-8")
        self.recent = []


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TolvaroBroadcaster/1"

    def log_message(self, fmt, *args):  # the JSON request log replaces the default one
        pass

    def record(self, status, length):
        entry = {"time": time.time(), "method": self.command, "path": self.path,
                 "status": status, "length": length,
                 "user_agent": self.headers.get("User-Agent", ""),
                 "range": self.headers.get("Range", "")}
        with self.server.log_lock:
            self.server.log_file.write(json.dumps(entry) + "\n")
            self.server.recent.append(entry)
            del self.server.recent[:-1000]

    def do_HEAD(self):
        self.serve(head=True)

    def do_GET(self):
        self.serve(head=False)

    def send_plain(self, status, text, head=False, ctype="text/plain; charset=utf-8"):
        body = text.encode()
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        if not head:
            self.wfile.write(body)
        self.record(status, len(body))

    def serve(self, head):
        url = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(url.path)
        if path.startswith(CONTROL):
            return self.control(path[len(CONTROL):], urllib.parse.parse_qs(url.query))
        rule = self.server.rules.match(path)
        if rule.get("delay"):
            time.sleep(float(rule["delay"]))
        if rule.get("status"):
            code = int(rule["status"])
            return self.send_plain(code, "%d %s\n" % (code, self.responses.get(code, ("",))[0]), head)
        fs = os.path.realpath(os.path.join(self.server.root, path.lstrip("/")))
        if fs != self.server.root and not fs.startswith(self.server.root + os.sep):
            return self.send_plain(404, "not found\n", head)
        if os.path.isdir(fs):
            if not path.endswith("/"):
                self.send_response(301)
                self.send_header("Location", path + "/")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return self.record(301, 0)
            fs = os.path.join(fs, "index.html")
        if not os.path.isfile(fs) or fs.endswith(".part"):
            return self.send_plain(404, "not found\n", head)
        self.send_file(fs, head, float(rule.get("rate") or 0))

    def send_file(self, fs, head, rate):
        try:
            f = open(fs, "rb")
        except OSError:
            return self.send_plain(404, "not found\n", head)
        with f:
            size = os.fstat(f.fileno()).st_size
            start, end, status = 0, size - 1, 200
            rng = self.headers.get("Range", "")
            if rng.startswith("bytes=") and "," not in rng:
                first, _, last = rng[6:].strip().partition("-")
                try:
                    if first:
                        start = int(first)
                        end = min(int(last), size - 1) if last else size - 1
                    else:
                        start = max(0, size - int(last))
                    status = 206
                except ValueError:
                    status = 200
                if status == 206 and (start > end or start >= size):
                    self.send_response(416)
                    self.send_header("Content-Range", "bytes */%d" % size)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return self.record(416, 0)
            length = end - start + 1 if size else 0
            self.send_response(status)
            ext = os.path.splitext(fs)[1].lower()
            self.send_header("Content-Type", TYPES.get(ext, "application/octet-stream"))
            self.send_header("Content-Length", str(length))
            self.send_header("Accept-Ranges", "bytes")
            if status == 206:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
            if ext in NO_CACHE:
                self.send_header("Cache-Control", "no-cache")
            self.end_headers()
            self.record(status, length)
            if head:
                return
            f.seek(start)
            left = length
            block = 65536 if rate <= 0 else max(256, int(rate / 10))
            try:
                while left > 0:
                    data = f.read(min(block, left))
                    if not data:
                        break
                    self.wfile.write(data)
                    left -= len(data)
                    if rate > 0:
                        time.sleep(len(data) / rate)
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True

    def control(self, op, q):
        """rule?path=P[&status=N][&delay=S][&rate=B]   clear[?path=P]   rules   requests"""
        one = lambda k: q.get(k, [None])[0]
        if op == "rule" and one("path"):
            def number(k, conv):
                v = one(k)
                return None if v is None else conv(v)
            try:
                self.server.rules.set(one("path"), status=number("status", int),
                                      delay=number("delay", float), rate=number("rate", float))
            except ValueError:
                return self.send_plain(400, "bad value\n")
        elif op == "clear":
            self.server.rules.clear(one("path"))
        elif op == "requests":
            with self.server.log_lock:
                data = list(self.server.recent)
            return self.send_plain(200, json.dumps(data), ctype="application/json")
        elif op != "rules":
            return self.send_plain(404, "unknown control\n")
        self.send_plain(200, json.dumps(self.server.rules.snapshot()), ctype="application/json")


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        inst = json.load(f)
    log = os.path.join(inst["dir"], "logs", "http-requests.log")
    server = Server(("127.0.0.1", inst["ports"]["http"]), inst["www"], log)
    server.serve_forever(poll_interval=0.5)


if __name__ == "__main__":
    main()
