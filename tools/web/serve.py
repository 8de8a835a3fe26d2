#!/usr/bin/env python3
"""Serves the browser build (build/web/site) for a browser.

    tools/web/serve.py               on http://127.0.0.1:8080/, this machine only
    tools/web/serve.py --lan         on every network interface, for a phone or tablet
                                     on the same network (prints the addresses to open)
    tools/web/serve.py --port N DIR  another port, another folder
    tools/web/serve.py --no-isolation  without the cross-origin isolation headers (the page
                                     then runs the single-threaded build, as on a plain static host)

Files go out gzip-compressed where build.sh left a .gz beside them and the browser
takes gzip, so a phone downloads the smaller size. Every answer carries
Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp,
which make the page cross-origin isolated (in a secure context: localhost or HTTPS), so
it may share memory with workers and runs the game with threads.
"""
import argparse
import functools
import http.server
import os
import socket
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".svg": "image/svg+xml",
}


class Handler(http.server.SimpleHTTPRequestHandler):
    isolated = True

    def end_headers(self):
        if self.isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        ext = os.path.splitext(path)[1]
        gz = path + ".gz"
        wants_gzip = "gzip" in self.headers.get("Accept-Encoding", "")
        if ext not in TYPES or not os.path.isfile(path):
            return super().send_head()
        send = gz if wants_gzip and os.path.isfile(gz) else path
        f = open(send, "rb")
        self.send_response(200)
        self.send_header("Content-Type", TYPES[ext])
        if send == gz:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        return f

    def log_message(self, fmt, *args):
        if os.environ.get("GK_SERVE_QUIET") != "1":
            super().log_message(fmt, *args)


def lan_addresses():
    found = set()
    try:
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.connect(("192.0.2.1", 9))  # no packet is sent: this only picks the outgoing interface
        found.add(s.getsockname()[0])
        s.close()
    except OSError:
        pass
    return sorted(a for a in found if not a.startswith("127."))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_dir = os.path.normpath(os.path.join(here, "..", "..", "build", "web", "site"))
    ap = argparse.ArgumentParser(description="Serve the browser build of Gesture Kitchen.")
    ap.add_argument("dir", nargs="?", default=default_dir, help="the built site (default: build/web/site)")
    ap.add_argument("--port", type=int, default=8080)
    ap.add_argument("--lan", action="store_true", help="serve to the local network, not only this machine")
    ap.add_argument("--no-isolation", action="store_true",
                    help="leave out the cross-origin isolation headers (the single-threaded build runs)")
    args = ap.parse_args()
    Handler.isolated = not args.no_isolation
    if not os.path.isfile(os.path.join(args.dir, "index.html")):
        sys.exit("serve.py: no index.html in %s; build it first with tools/web/build.sh" % args.dir)
    host = "0.0.0.0" if args.lan else "127.0.0.1"
    server = http.server.ThreadingHTTPServer((host, args.port), functools.partial(Handler, directory=args.dir))
    port = server.server_address[1]
    print("Gesture Kitchen: http://127.0.0.1:%d/" % port, flush=True)
    if args.lan:
        for a in lan_addresses():
            print("  on a phone or tablet on this network: http://%s:%d/" % (a, port), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
