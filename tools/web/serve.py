#!/usr/bin/env python3
"""Serves the browser build (build/web/site) for a browser.

    tools/web/serve.py               on http://127.0.0.1:8080/, this machine only
    tools/web/serve.py --lan         on every network interface over HTTPS, for a phone or
                                     tablet on the same network (prints the addresses to
                                     open); the certificate it makes is kept (see README)
    tools/web/serve.py --port N DIR  another port, another folder
    tools/web/serve.py --no-isolation  without the cross-origin isolation headers (the page
                                     then runs the single-threaded build, as on a plain static host)

Every file carries validators (ETag, Last-Modified): a browser that has it asks again
and gets "304 Not Modified" instead of the whole file. Files go out brotli- or
gzip-compressed where build.sh left a .br or .gz beside them and the browser takes
that coding (brotli first: a fifth smaller), so a phone downloads the smaller size. Every answer carries
Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp,
which make the page cross-origin isolated (in a secure context: localhost or HTTPS), so
it may share memory with workers and runs the game with threads.
"""
import argparse
import email.utils
import errno
import functools
import hashlib
import ipaddress
import http.server
import os
import socket
import ssl
import subprocess
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".svg": "image/svg+xml",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
    ".crt": "application/x-x509-ca-cert",
}


CA_NAME = "gesture-kitchen-ca.crt"


class _Counted:
    """A connection's writer that counts what goes through it."""

    def __init__(self, raw):
        self.raw, self.bytes = raw, 0

    def write(self, data):
        n = self.raw.write(data)
        self.bytes += len(data)
        return n

    def __getattr__(self, name):
        return getattr(self.raw, name)


class Handler(http.server.SimpleHTTPRequestHandler):
    isolated = True
    ca_file = ""

    def end_headers(self):
        if self.isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if self.path.split("?")[0] == "/" + CA_NAME and self.ca_file:
            path = self.ca_file  # the local authority's certificate, for a phone to trust
        ext = os.path.splitext(path)[1]
        if ext not in TYPES or not os.path.isfile(path):
            return super().send_head()
        # The smallest form the browser takes: brotli, gzip, or the file as it is.
        taken = accepted_encodings(self.headers.get("Accept-Encoding", ""))
        send, encoding = path, None
        for enc, suffix in (("br", ".br"), ("gzip", ".gz")):
            if enc in taken and os.path.isfile(path + suffix):
                send, encoding = path + suffix, enc
                break
        st = os.stat(send)
        # The validators: the file's size and time, and which of its forms went out.
        tag = '"%s"' % hashlib.sha1(("%s %d %d" % (send, st.st_size, st.st_mtime_ns)).encode()).hexdigest()[:20]
        modified = email.utils.formatdate(st.st_mtime, usegmt=True)
        if self.headers.get("If-None-Match") == tag or (
                "If-None-Match" not in self.headers and self.headers.get("If-Modified-Since") == modified):
            self.send_response(304)
            self.send_header("ETag", tag)
            self.send_header("Last-Modified", modified)
            self.send_header("Cache-Control", "no-cache")
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            return None
        f = open(send, "rb")
        self.send_response(200)
        self.send_header("Content-Type", TYPES[ext])
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Content-Length", str(st.st_size))
        self.send_header("ETag", tag)
        self.send_header("Last-Modified", modified)
        # Always asked again (a new build shows at once); unchanged files cost a 304.
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Vary", "Accept-Encoding")
        self.end_headers()
        return f

    def setup(self):
        super().setup()
        self.wfile = _Counted(self.wfile)

    def handle_one_request(self):
        before = self.wfile.bytes
        super().handle_one_request()
        # For the browser benchmark: every answer's bytes as sent (headers and body),
        # whoever asked (the page, its workers, its service worker), a line each.
        sent = os.environ.get("GK_SERVE_SENT")
        if sent and self.wfile.bytes > before:
            with open(sent, "a") as f:
                f.write("%d %s\n" % (self.wfile.bytes - before, getattr(self, "path", "?")))

    def log_message(self, fmt, *args):
        if os.environ.get("GK_SERVE_QUIET") != "1":
            super().log_message(fmt, *args)


def accepted_encodings(header):
    """The content codings an Accept-Encoding header takes (those not refused with q=0)."""
    taken = set()
    for part in header.split(","):
        name, _, params = part.strip().partition(";")
        q = params.strip()
        if name and not (q.startswith("q=") and q[2:].strip() in ("0", "0.0", "0.00", "0.000")):
            taken.add(name.strip().lower())
    return taken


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


def certificate(folder, addresses):
    """A local certificate authority (made once, kept in `folder`) and a server certificate
    it signs for these addresses (made again when they change). Returns (cert, key, ca)."""
    os.makedirs(folder, exist_ok=True)
    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, CA_NAME)
    key, cert, names = (os.path.join(folder, n) for n in ("server.key", "server.crt", "server.names"))
    openssl = ["openssl"]

    def run(*args):
        subprocess.run(openssl + list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    if not (os.path.isfile(ca_key) and os.path.isfile(ca)):
        run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca, "-days", "3650",
            "-subj", "/CN=Gesture Kitchen local server", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        os.chmod(ca_key, 0o600)
    want = " ".join(sorted(addresses))
    if not (os.path.isfile(cert) and os.path.isfile(names) and open(names).read() == want):
        alt = ",".join(["DNS:localhost"] + [("IP:" if _is_ip(a) else "DNS:") + a for a in sorted(addresses)])
        ext = os.path.join(folder, "server.ext")
        with open(ext, "w") as f:
            f.write("subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n" % alt)
        csr = os.path.join(folder, "server.csr")
        run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=Gesture Kitchen")
        # 825 days: the longest a phone accepts for a server certificate
        run("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert,
            "-days", "825", "-extfile", ext)
        os.chmod(key, 0o600)
        with open(names, "w") as f:
            f.write(want)
    return cert, key, ca


def _is_ip(a):
    try:
        ipaddress.ip_address(a)
        return True
    except ValueError:
        return False


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_dir = os.path.normpath(os.path.join(here, "..", "..", "build", "web", "site"))
    ap = argparse.ArgumentParser(description="Serve the browser build of Gesture Kitchen.")
    ap.add_argument("dir", nargs="?", default=default_dir, help="the built site (default: build/web/site)")
    ap.add_argument("--port", type=int, default=8080)
    ap.add_argument("--lan", action="store_true",
                    help="serve to the local network over HTTPS, not only this machine")
    ap.add_argument("--cert-dir", help="where --lan keeps its certificates (default ~/.config/gesture-kitchen/serve)")
    ap.add_argument("--threads", action="store_true",
                    help="send the cross-origin isolation headers, so the page runs the threaded build")
    ap.add_argument("--no-isolation", action="store_true",
                    help="leave out the cross-origin isolation headers (the single-threaded build runs)")
    args = ap.parse_args()
    # The threaded build froze the page now and then in the browser test (the clock
    # stopped, the page stopped answering), so it is offered only when asked for.
    Handler.isolated = args.threads and not args.no_isolation
    if not os.path.isfile(os.path.join(args.dir, "index.html")):
        sys.exit("serve.py: no index.html in %s; build it first with tools/web/build.sh" % args.dir)
    host = "0.0.0.0" if args.lan else "127.0.0.1"
    try:
        server = http.server.ThreadingHTTPServer((host, args.port), functools.partial(Handler, directory=args.dir))
    except OSError as e:
        if e.errno == errno.EADDRINUSE:
            sys.exit("serve.py: port %d is taken (another server runs there); try --port %d" %
                     (args.port, args.port + 1))
        sys.exit("serve.py: cannot serve on %s:%d: %s" % (host, args.port, e.strerror or e))
    port = server.server_address[1]
    if args.lan:
        # A phone's browser gives motion (tilt) and offline play only to a secure page: HTTPS.
        addresses = lan_addresses()
        folder = args.cert_dir or os.path.join(os.environ.get("XDG_CONFIG_HOME") or
                                               os.path.join(os.path.expanduser("~"), ".config"),
                                               "gesture-kitchen", "serve")
        try:
            cert, key, ca = certificate(folder, addresses + ["127.0.0.1"])
        except (OSError, subprocess.CalledProcessError) as e:
            sys.exit("serve.py: cannot make the HTTPS certificate in %s (needs openssl): %s" % (folder, e))
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        Handler.ca_file = ca
        print("Gesture Kitchen: https://127.0.0.1:%d/" % port, flush=True)
        for a in addresses:
            print("  on a phone or tablet on this network: https://%s:%d/" % (a, port), flush=True)
        print("  to trust it on a phone once: https://%s:%d/%s (README: On a phone or tablet)" %
              ((addresses or ["127.0.0.1"])[0], port, CA_NAME), flush=True)
    else:
        print("Gesture Kitchen: http://127.0.0.1:%d/" % port, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
