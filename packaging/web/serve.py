#!/usr/bin/env python3
"""Serves a folder (the site, or a test's files) on the loopback interface, with the two
headers that make its pages cross-origin isolated, which threads in the browser need.

    serve.py [--port N] [--no-isolation] [--open] FOLDER

Only files inside FOLDER are served: a path that leads outside it, a hidden file, a folder
listing or a link to elsewhere is answered with 404. With --port 0 (the default) the
system picks a free port. The address is printed on the first line of standard output.
--no-isolation leaves the headers out (for trying the service worker's route); --open opens
the address in the desktop's browser when there is one.

It serves as a static host should: text, scripts and WebAssembly gzipped for a browser that
takes it, and validators (ETag, Last-Modified) with "Cache-Control: no-cache", so that a
browser keeps what it fetched, asks only whether it changed (answered 304), sees a new build
at once, and can keep a page for going back and forward.

As a module: Server(folder, isolation=True, pages=None) starts serving at once on a thread
of its own; .url is its address, .close() ends it. `pages` maps paths ("/test.html") to
bytes served in place of a file (the mapping is read at each request: a test may change it
while serving); `hidden` names paths answered with 404 although a file is there (for trying
a site without its service worker). .requests lists what was asked so far, as (method,
path, status) in the order answered.
"""
import argparse
import email.utils
import gzip
import hashlib
import http.server
import os
import posixpath
import sys
import threading
import urllib.parse
import webbrowser

ISOLATION_HEADERS = {
    "Cross-Origin-Opener-Policy": "same-origin",
    "Cross-Origin-Embedder-Policy": "require-corp",
    "Cross-Origin-Resource-Policy": "same-origin",
}

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".txt": "text/plain; charset=utf-8",
    ".ico": "image/vnd.microsoft.icon",
    ".woff2": "font/woff2",
}
# Worth compressing: what is not compressed already.
COMPRESSED = {".html", ".js", ".css", ".wasm", ".svg", ".txt", ".ico"}


class Body:
    """A response's bytes as served, with its validators and, where it pays, a gzipped
    copy."""

    def __init__(self, data, suffix, modified=None):
        self.data = data
        self.kind = TYPES.get(suffix, "application/octet-stream")
        self.tag = '"' + hashlib.sha256(data).hexdigest()[:20] + '"'
        self.modified = modified
        self.packed = None
        if suffix in COMPRESSED and len(data) > 256:
            packed = gzip.compress(data, 6, mtime=0)
            if len(packed) < len(data):
                self.packed = packed


def accepts_gzip(header):
    """Whether an Accept-Encoding header takes gzip (not refused with q=0)."""
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        if name.strip().lower() in ("gzip", "*"):
            quality = params.strip().lower()
            return not (quality.startswith("q=") and float(quality[2:] or 0) == 0)
    return False


def make_handler(folder, isolation, pages, hidden, requests):
    root = os.path.realpath(folder)
    # The files read so far, by path, while their time and size stay the same.
    bodies = {}

    class Handler(http.server.BaseHTTPRequestHandler):
        server_version = "kringelei-serve"
        protocol_version = "HTTP/1.1"

        def log_message(self, format, *args):
            pass

        def resolve(self):
            """The file the request names inside the folder, or None."""
            path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
            if "\0" in path or "\\" in path:
                return None
            # normpath keeps a leading "//": the path is rooted once, after it.
            path = "/" + posixpath.normpath(path).lstrip("/")
            if path in ("/", "/."):
                path = "/index.html"
            parts = [part for part in path.split("/") if part]
            if any(part.startswith(".") for part in parts):
                return None
            candidate = os.path.realpath(os.path.join(root, *parts))
            if os.path.commonpath([root, candidate]) != root or not os.path.isfile(candidate):
                return None
            return candidate

        def body_of(self, file):
            status = os.stat(file)
            key = (status.st_mtime_ns, status.st_size)
            known = bodies.get(file)
            if known and known[0] == key:
                return known[1]
            with open(file, "rb") as f:
                data = f.read()
            body = Body(data, os.path.splitext(file)[1], status.st_mtime)
            bodies[file] = (key, body)
            return body

        def send_common(self):
            if isolation:
                for name, value in ISOLATION_HEADERS.items():
                    self.send_header(name, value)

        def answer(self, status, data, content_type):
            """An answer that no browser keeps: an error."""
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Cache-Control", "no-store")
            self.send_common()
            self.end_headers()
            requests.append((self.command, self.path, status))
            if self.command != "HEAD":
                self.wfile.write(data)

        def unchanged(self, body, tag):
            """Whether the browser's copy is still the one served (a conditional request)."""
            asked = self.headers.get("If-None-Match")
            if asked is not None:
                tags = [part.strip() for part in asked.split(",")]
                return "*" in tags or any(part.removeprefix("W/") == tag for part in tags)
            since = self.headers.get("If-Modified-Since")
            if since and body.modified is not None:
                try:
                    when = email.utils.parsedate_to_datetime(since).timestamp()
                except (TypeError, ValueError):
                    return False
                return int(body.modified) <= when
            return False

        def serve(self, body):
            packed = body.packed is not None and accepts_gzip(self.headers.get("Accept-Encoding"))
            data = body.packed if packed else body.data
            # Each coding is a representation of its own, with a tag of its own.
            tag = body.tag[:-1] + '-gz"' if packed else body.tag
            status = 304 if self.unchanged(body, tag) else 200
            self.send_response(status)
            self.send_header("ETag", tag)
            if body.modified is not None:
                self.send_header("Last-Modified",
                                 email.utils.formatdate(body.modified, usegmt=True))
            self.send_header("Cache-Control", "no-cache")
            if body.packed is not None:
                self.send_header("Vary", "Accept-Encoding")
            self.send_common()
            if status == 200:
                self.send_header("Content-Type", body.kind)
                self.send_header("Content-Length", str(len(data)))
                if packed:
                    self.send_header("Content-Encoding", "gzip")
            self.end_headers()
            requests.append((self.command, self.path, status))
            if status == 200 and self.command != "HEAD":
                self.wfile.write(data)

        def do_GET(self):
            path = urllib.parse.urlsplit(self.path).path
            if path in hidden:
                self.answer(404, b"Not found\n", TYPES[".txt"])
                return
            if path in pages:
                self.serve(Body(pages[path], os.path.splitext(path)[1]))
                return
            file = self.resolve()
            if file is None:
                self.answer(404, b"Not found\n", TYPES[".txt"])
                return
            self.serve(self.body_of(file))

        do_HEAD = do_GET

    return Handler


class Server:
    """The folder served on 127.0.0.1 from a thread of its own, until close()."""

    def __init__(self, folder, isolation=True, pages=None, port=0, hidden=()):
        self.pages = dict(pages or {})
        self.requests = []
        self.httpd = http.server.ThreadingHTTPServer(
            ("127.0.0.1", port),
            make_handler(folder, isolation, self.pages, frozenset(hidden), self.requests))
        self.httpd.daemon_threads = True
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--no-isolation", action="store_true")
    parser.add_argument("--open", metavar="PAGE", nargs="?", const="",
                        help="open PAGE (a path in the folder) in the desktop's browser")
    args = parser.parse_args()
    if not os.path.isdir(args.folder):
        sys.exit(f"{args.folder} is no folder")
    server = Server(args.folder, isolation=not args.no_isolation, port=args.port)
    address = server.url + (args.open or "")
    print(address, flush=True)
    if args.open is not None and (os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")):
        webbrowser.open(address)
    try:
        server.thread.join()
    except KeyboardInterrupt:
        server.close()


if __name__ == "__main__":
    main()
