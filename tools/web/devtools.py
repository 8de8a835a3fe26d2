"""Debian's chromium, headless, driven through its DevTools protocol over a pipe
(--remote-debugging-pipe), with no npm package; and the built site served by
serve.py on a free port. Shared by the browser test and the browser benchmark."""
import contextlib
import fcntl
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
DEFAULT_SITE = os.path.join(ROOT, "build", "web", "site")


class Failure(Exception):
    pass


# The events a failure's report shows: what the page printed, threw, or a crash.
NOTEWORTHY = ("Runtime.consoleAPICalled", "Runtime.exceptionThrown", "Inspector.targetCrashed",
              "Target.targetCrashed", "Target.detachedFromTarget")


def check(cond, what):
    if not cond:
        raise Failure(what)


class Browser:
    """Chromium with the DevTools protocol on fds 3 (commands in) and 4 (answers out)."""

    def __init__(self, profile, autoplay="document-user-activation-required", extra_flags=()):
        to_r, to_w = os.pipe()
        from_r, from_w = os.pipe()
        # keep the child's ends clear of 3 and 4 before moving them there
        to_r = fcntl.fcntl(to_r, fcntl.F_DUPFD, 10)
        from_w = fcntl.fcntl(from_w, fcntl.F_DUPFD, 10)

        def place():
            os.dup2(to_r, 3)
            os.dup2(from_w, 4)

        flags = [
            "--headless=new", "--disable-gpu", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--no-first-run", "--no-default-browser-check", "--mute-audio",
            # a page on screen keeps its frames: a loaded machine must not make the browser
            # take its only tab for a background one and hold back its animation frames
            "--disable-renderer-backgrounding", "--disable-background-timer-throttling",
            "--disable-backgrounding-occluded-windows",
            # a phone's sound policy: no sound until the player touches the page
            "--autoplay-policy=" + autoplay,
            "--user-data-dir=" + profile, "--remote-debugging-pipe", "--window-size=1280,720",
        ] + list(extra_flags)
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # the sandbox refuses to run as root
        # What the browser says of itself (a crashed renderer or GPU process), for a failure's report.
        self.log_path = os.path.join(profile, "chromium.log")
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen([shutil.which("chromium") or "chromium"] + flags + ["about:blank"],
                                         preexec_fn=place, pass_fds=(3, 4), stdout=log, stderr=log)
        os.close(to_r)
        os.close(from_w)
        self.w, self.r = to_w, from_r
        self.buf = b""
        self.next_id = 0
        self.events = []
        self.noted = []  # the last console messages and crashes, for report()

    def _read_message(self, timeout):
        while b"\0" not in self.buf:
            ready, _, _ = select.select([self.r], [], [], timeout)
            if not ready:
                raise Failure("the browser did not answer in %.0f s" % timeout)
            chunk = os.read(self.r, 1 << 16)
            if not chunk:
                raise Failure("the browser closed its DevTools pipe")
            self.buf += chunk
        msg, self.buf = self.buf.split(b"\0", 1)
        return json.loads(msg)

    def send(self, method, params=None, session=None, timeout=60):
        return self.send_all([(method, params)], session, timeout)[0]

    def send_all(self, calls, session=None, timeout=60):
        """Sends several (method, params) at once, each without waiting for the one before
        (the browser runs them in order), and returns their results: a busy page answers
        each call only between its frames, so calls one by one cost a frame each."""
        asked = {}
        for method, params in calls:
            self.next_id += 1
            asked[self.next_id] = (method, params)
            msg = {"id": self.next_id, "method": method, "params": params or {}}
            if session:
                msg["sessionId"] = session
            data = json.dumps(msg).encode() + b"\0"
            while data:  # a pipe may take a long message in parts
                data = data[os.write(self.w, data):]
        results = {}
        while len(results) < len(asked):
            try:
                m = self._read_message(timeout)
            except Failure as e:
                method, params = asked[min(set(asked) - set(results))]
                what = (params or {}).get("expression", "")[:80]
                raise Failure("%s (%s%s)" % (e, method, ": " + what if what else "")) from None
            if m.get("id") in asked:
                if "error" in m:
                    raise Failure("%s: %s" % (asked[m["id"]][0], m["error"]))
                results[m["id"]] = m.get("result", {})
                continue
            self.events.append(m)
            if m.get("method") in NOTEWORTHY:
                self.noted.append(m)
                del self.noted[:-40]
        return [results[i] for i in sorted(asked)]

    def report(self):
        """What the page and the browser said lately: its console's warnings and errors,
        a crashed page, and the browser's own log, to tell why a step failed."""
        lines = []
        for m in self.noted:
            p = m.get("params", {})
            if m["method"] == "Runtime.consoleAPICalled":
                text = " ".join(str(a.get("value", a.get("description", ""))) for a in p.get("args", []))
                lines.append("page console %s: %s" % (p.get("type"), text))
            elif m["method"] == "Runtime.exceptionThrown":
                d = p.get("exceptionDetails", {})
                lines.append("page exception: %s" % (d.get("exception", {}).get("description") or d.get("text")))
            else:
                lines.append("%s %s" % (m["method"], json.dumps(p)[:300]))
        try:
            with open(self.log_path, "rb") as f:
                log = f.read().decode("utf-8", "replace").splitlines()
        except OSError:
            log = []
        # (this machine has no D-Bus: the browser's complaints of that say nothing)
        log = [line for line in log if "dbus" not in line]
        lines += ["browser: " + line for line in log[-25:]]
        if self.proc.poll() is not None:
            lines.append("the browser has exited (%s)" % self.proc.returncode)
        return "\n".join(lines)

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Page:
    def __init__(self, browser):
        self.b = browser
        target = next(t for t in browser.send("Target.getTargets")["targetInfos"] if t["type"] == "page")
        self.s = browser.send("Target.attachToTarget", {"targetId": target["targetId"], "flatten": True})["sessionId"]
        self.call("Runtime.enable")  # the page's console and exceptions, for a failure's report

    def call(self, method, params=None, timeout=60):
        return self.b.send(method, params, self.s, timeout)

    def call_all(self, calls, timeout=60):
        return self.b.send_all(calls, self.s, timeout)

    def eval(self, js):
        r = self.call("Runtime.evaluate", {"expression": js, "returnByValue": True, "awaitPromise": True})
        if "exceptionDetails" in r:
            d = r["exceptionDetails"]
            raise Failure("page script failed: %s: %s" % (js, d.get("exception", {}).get("description") or d.get("text")))
        return r["result"].get("value")

    def until(self, js, what, timeout=60):
        """Waits until the page's expression is true (a generous deadline, not a timing)."""
        end = time.time() + timeout
        while not self.eval(js):
            check(time.time() < end, "%s: not so after %d s" % (what, timeout))
            time.sleep(0.02)

    def open(self, url, width, height, scale, mobile=True, timeout=120):
        """Loads the page on a screen of this size (CSS px) and pixel ratio; waits for the first frame."""
        self.call("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": scale, "mobile": mobile,
            "screenWidth": width, "screenHeight": height,
            "screenOrientation": {"type": "landscapePrimary" if width >= height else "portraitPrimary",
                                  "angle": 90 if width >= height and mobile else 0}})
        self.call("Page.enable")
        self.call("Page.navigate", {"url": url})
        self.until("!!window.firstFrameAt", "the game showed no frame after loading the page", timeout)


@contextlib.contextmanager
def served(site, extra_args=(), sent_log=None):
    """The site served by serve.py on a port the system picks; yields its address. With
    `sent_log` the server adds a line to that file for every answer: its bytes as sent."""
    env = dict(os.environ, GK_SERVE_QUIET="1")
    if sent_log:
        env["GK_SERVE_SENT"] = sent_log
    server = subprocess.Popen([sys.executable, os.path.join(HERE, "serve.py"), "--port", "0"] + list(extra_args) +
                              [site], stdout=subprocess.PIPE, text=True, env=env)
    try:
        url = server.stdout.readline().split()[-1] if server.stdout else ""
        check(url.startswith("http"), "the server did not start: %r" % url)
        yield url
    finally:
        server.terminate()
        server.wait()


@contextlib.contextmanager
def browser(**kw):
    """A browser with a fresh profile of its own, closed and cleared afterwards."""
    profile = tempfile.mkdtemp(prefix="gk-browser-")
    b = Browser(profile, **kw)
    try:
        yield b
    except Failure as e:
        report = b.report()
        raise Failure("%s\n%s" % (e, report) if report else str(e)) from None
    finally:
        b.close()
        shutil.rmtree(profile, ignore_errors=True)
