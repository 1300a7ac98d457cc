#!/usr/bin/env python3
"""Serves a folder (the site, or a test's files) on the loopback interface, with the two
headers that make its pages cross-origin isolated, which threads in the browser need.

    serve.py [--port N] [--no-isolation] [--open] FOLDER

Only files inside FOLDER are served: a path that leads outside it, a hidden file, a folder
listing or a link to elsewhere is answered with 404. With --port 0 (the default) the
system picks a free port. The address is printed on the first line of standard output.
--no-isolation leaves the headers out (for trying the service worker's route); --open opens
the address in the desktop's browser when there is one.

As a module: Server(folder, isolation=True, pages=None) starts serving at once on a thread
of its own; .url is its address, .close() ends it. `pages` maps paths ("/test.html") to
bytes served in place of a file; `hidden` names paths answered with 404 although a file
is there (for trying a site without its service worker).
"""
import argparse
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
}


def make_handler(folder, isolation, pages, hidden):
    root = os.path.realpath(folder)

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

        def answer(self, status, body, content_type):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            if isolation:
                for name, value in ISOLATION_HEADERS.items():
                    self.send_header(name, value)
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def do_GET(self):
            path = urllib.parse.urlsplit(self.path).path
            if path in hidden:
                self.answer(404, b"Not found\n", TYPES[".txt"])
                return
            if path in pages:
                self.answer(200, pages[path], TYPES[os.path.splitext(path)[1]])
                return
            file = self.resolve()
            if file is None:
                self.answer(404, b"Not found\n", TYPES[".txt"])
                return
            with open(file, "rb") as f:
                body = f.read()
            kind = TYPES.get(os.path.splitext(file)[1], "application/octet-stream")
            self.answer(200, body, kind)

        do_HEAD = do_GET

    return Handler


class Server:
    """The folder served on 127.0.0.1 from a thread of its own, until close()."""

    def __init__(self, folder, isolation=True, pages=None, port=0, hidden=()):
        self.httpd = http.server.ThreadingHTTPServer(
            ("127.0.0.1", port),
            make_handler(folder, isolation, dict(pages or {}), frozenset(hidden)))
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
