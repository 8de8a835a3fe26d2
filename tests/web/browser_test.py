#!/usr/bin/env python3
"""The browser build played in a real browser: Debian's chromium, headless, driven
through its DevTools protocol over a pipe (--remote-debugging-pipe), no npm package.

It serves the built site with tools/web/serve.py, loads the page, checks that two
fingers reach the game as two touch points, plays the lemongrass drink from the dish
choice to its result by dispatched touch events, and reads the game through the page's
command() — the headless runner's vocabulary. It also checks that a hidden page stops
the game clock and that the sound is running after the first tap.

    tests/web/browser_test.py [SITE]      (default: build/web/site)
    GK_BROWSER_SHOTS=DIR                  also save what the page shows at each stage, as PNG

Prints the figures: download size, first frame after the page loads, frame step cost.
"""
import base64
import fcntl
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


class Browser:
    """Chromium with the DevTools protocol on fds 3 (commands in) and 4 (answers out)."""

    def __init__(self, profile):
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
            "--autoplay-policy=user-gesture-required",
            "--user-data-dir=" + profile, "--remote-debugging-pipe", "--window-size=1280,720",
        ]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # the sandbox refuses to run as root
        self.proc = subprocess.Popen([shutil.which("chromium") or "chromium"] + flags + ["about:blank"],
                                     preexec_fn=place, pass_fds=(3, 4), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(to_r)
        os.close(from_w)
        self.w, self.r = to_w, from_r
        self.buf = b""
        self.next_id = 0
        self.events = []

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

    def send(self, method, params=None, session=None, timeout=30):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        os.write(self.w, json.dumps(msg).encode() + b"\0")
        while True:
            m = self._read_message(timeout)
            if m.get("id") == self.next_id:
                if "error" in m:
                    raise Failure("%s: %s" % (method, m["error"]))
                return m.get("result", {})
            self.events.append(m)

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
        self.fingers = {}
        self.ids = {}
        self.next_id = 0

    def call(self, method, params=None, timeout=30):
        return self.b.send(method, params, self.s, timeout)

    def eval(self, js):
        r = self.call("Runtime.evaluate", {"expression": js, "returnByValue": True, "awaitPromise": True})
        if "exceptionDetails" in r:
            raise Failure("page script failed: %s: %s" % (js, r["exceptionDetails"].get("text")))
        return r["result"].get("value")

    def command(self, line):
        out = self.eval("command(%s)" % json.dumps(line))
        check(not out.startswith("error:"), "command(%r): %s" % (line, out))
        return out.strip()

    def screen(self):
        return self.command("print screen")

    def centre(self, path):
        words = self.command("print child %s bounds" % path).split()
        x, y, w, h = (float(v) for v in words[1:5])
        return x + w / 2, y + h / 2

    # Fingers as a touch screen reports them: every event lists the fingers still down,
    # and every new touch has an identifier of its own.
    def _touch(self, kind):
        points = [{"x": x, "y": y, "id": self.ids[f], "radiusX": 4, "radiusY": 4, "force": 1}
                  for f, (x, y) in sorted(self.fingers.items())]
        self.call("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def down(self, finger, x, y):
        self.next_id += 1
        self.ids[finger] = self.next_id
        self.fingers[finger] = (x, y)
        self._touch("touchStart")

    def move(self, finger, x, y):
        self.fingers[finger] = (x, y)
        self._touch("touchMove")

    def up(self, finger):
        del self.fingers[finger]
        self._touch("touchEnd")

    def drag(self, finger, path, pause=0.02):
        x, y = path[0]
        self.down(finger, x, y)
        time.sleep(0.1)  # the browser hands on moves once the press is through
        for (ax, ay), (bx, by) in zip(path, path[1:]):
            steps = max(1, int(max(abs(bx - ax), abs(by - ay)) / 16))
            for k in range(1, steps + 1):
                time.sleep(pause)
                self.move(finger, ax + (bx - ax) * k / steps, ay + (by - ay) * k / steps)
        time.sleep(pause)
        self.up(finger)

    def tap(self, x, y):
        self.down(0, x, y)
        time.sleep(0.08)
        self.up(0)

    def shot(self, name):
        folder = os.environ.get("GK_BROWSER_SHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
            with open(os.path.join(folder, name + ".png"), "wb") as f:
                f.write(base64.b64decode(data))

    def wait_for(self, pred, what, timeout=20):
        end = time.time() + timeout
        last = None
        while time.time() < end:
            last = self.screen()
            if pred(last):
                return last
            time.sleep(0.05)
        raise Failure("%s: still '%s' after %d s" % (what, last, timeout))


def dish_frame(screen_line):
    m = re.match(r"screen game_takrai (\d+)$", screen_line)
    return int(m.group(1)) if m else 0


def play(page, site_bytes):
    figures = {}
    # A landscape touch screen the size of the stage, so page and stage coordinates agree.
    page.call("Emulation.setDeviceMetricsOverride", {"width": 1280, "height": 720, "deviceScaleFactor": 1,
                                                     "mobile": False})
    page.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    page.call("Page.enable")
    page.call("Page.navigate", {"url": URL})
    end = time.time() + 120
    while not page.eval("!!window.firstFrameAt"):
        check(time.time() < end, "the game showed no frame within 120 s of loading the page")
        time.sleep(0.05)
    nav = page.eval("JSON.stringify(performance.getEntriesByType('navigation')[0])")
    nav = json.loads(nav)
    first = page.eval("window.firstFrameAt")
    figures["first frame after navigation start (ms)"] = round(first)
    if nav.get("loadEventEnd"):
        figures["first frame after the load event (ms)"] = round(first - nav["loadEventEnd"])
    figures["renderer"] = page.eval("Module.ctx ? 'WebGL' : 'software'")
    print("page up: %s" % page.screen(), flush=True)

    # Two fingers at once are two touch points (the first also drives the pointer).
    # Headless Chromium lets sound start without a tap; hold it back as a phone's browser
    # would, so the first tap is what starts it.
    audio = "Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'"
    page.eval("Module.SDL2.audioContext.suspend()")
    audio_before = page.eval(audio)
    check(audio_before == "suspended", "the page has no sound to start (%s)" % audio_before)
    page.down(1, 150, 650)
    page.down(2, 1130, 650)
    time.sleep(0.15)
    touches = page.command("print touches").splitlines()
    check(touches == ["touches 2", "touch 1 150 650", "touch 2 1130 650"],
          "two fingers did not reach the game as two touch points: %s" % touches)
    page.up(2)
    page.up(1)
    time.sleep(0.15)
    check(page.command("print touches") == "touches 0", "lifted fingers are still down")
    time.sleep(0.3)
    audio_after = page.eval(audio)
    figures["sound before / after the first tap"] = "%s / %s" % (audio_before, audio_after)
    check(audio_after == "running", "the sound did not start on the first tap (%s)" % audio_after)

    # A hidden page stops the game clock; shown again, it runs on.
    hide = ("Object.defineProperty(document, 'hidden', {configurable: true, get: () => %s});"
            "Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => '%s'});"
            "document.dispatchEvent(new Event('visibilitychange'));")
    page.eval(hide % ("true", "hidden"))
    t0 = page.command("print time")
    time.sleep(0.5)
    t1 = page.command("print time")
    page.eval(hide % ("false", "visible"))
    time.sleep(0.3)
    t2 = page.command("print time")
    check(t0 == t1, "the game ran on while the page was hidden (%s, then %s)" % (t0, t1))
    check(t2 != t1, "the game did not run again when the page was shown")

    # Tilt: the arrow keys tilt until the motion sensor reports; then the sensor does.
    def key(kind, name, code):
        page.call("Input.dispatchKeyEvent", {"type": kind, "key": name, "code": name, "windowsVirtualKeyCode": code})
    key("rawKeyDown", "ArrowRight", 39)
    time.sleep(0.15)
    check(page.command("print accelerometer") == "accelerometer 0.6 0", "the right arrow key does not tilt")
    key("keyUp", "ArrowRight", 39)
    time.sleep(0.15)
    check(page.command("print accelerometer") == "accelerometer 0 0", "the tilt stays after the key")
    page.eval("window.dispatchEvent(new DeviceMotionEvent('devicemotion', "
              "{accelerationIncludingGravity: {x: -4.903325, y: 0, z: 8.49}}))")
    time.sleep(0.15)
    tilt = page.command("print accelerometer")
    check(tilt == "accelerometer 0.5 0", "device motion (right edge half down) did not tilt right: %s" % tilt)
    key("rawKeyDown", "ArrowLeft", 37)
    time.sleep(0.15)
    key("keyUp", "ArrowLeft", 37)
    check(page.command("print accelerometer") == "accelerometer 0.5 0", "the arrow keys still tilt beside the sensor")

    # Title, main menu, dish choice, by taps.
    time.sleep(0.8)  # the title's play button waits out its input delay
    page.tap(*page.centre("btplay"))
    page.wait_for(lambda s: s.startswith("screen menu "), "the play button")
    time.sleep(0.7)
    page.tap(*page.centre("btmain"))
    choice = page.wait_for(lambda s: not s.startswith("screen menu "), "the dish button")
    print("dish choice: %s" % choice, flush=True)
    page.shot("dish_choice")
    time.sleep(0.7)
    page.tap(*page.centre("hit2"))
    page.wait_for(lambda s: dish_frame(s) == 1, "the lemongrass card")
    print("dish: lemongrass drink", flush=True)

    # 1: slice: strokes down across the guide lines until the three rounds are done.
    strokes = 0
    while dish_frame(page.screen()) == 1:
        check(strokes < 150, "slicing: 150 strokes and the step is not done")
        page.drag(1, [(568, 270), (568, 520)], pause=0.025)
        strokes += 1
        time.sleep(0.06)
    print("sliced in %d strokes" % strokes, flush=True)
    page.shot("sliced")
    page.wait_for(lambda s: dish_frame(s) == 3, "the lemongrass into the pot")

    # 3: heat: hold the flame while the marker is below its band, let go above it.
    area = page.centre("t.mctouch")
    end = time.time() + 40
    holding = False
    while dish_frame(page.screen()) == 3:
        check(time.time() < end, "heat: the marker was not held in its band")
        marker = page.centre("t.tabb")[0]
        band = page.centre("t.medd")[0]
        want = marker < band
        if want and not holding:
            page.down(1, *area)
        elif holding and not want:
            page.up(1)
        holding = want
        time.sleep(0.03)
    if holding:
        page.up(1)
    page.wait_for(lambda s: dish_frame(s) == 4, "the heat step")
    print("heat held", flush=True)

    # 4: drag the sugar into the pot; it pours in before the next step.
    for tries in range(1, 6):
        start, goal = page.centre("sugar"), page.centre("watertakrai")
        page.drag(1, [start, goal], pause=0.04)
        print("  sugar dragged from %s to %s: %s" % (start, goal, page.command("print pointer")), flush=True)
        try:
            page.wait_for(lambda s: dish_frame(s) == 5, "the sugar", timeout=8)
            break
        except Failure:
            check(tries < 5, "sugar: five drags and it is not in the pot")
    print("sugar in", flush=True)

    # 5: tip the pot: a finger moves slowly to the left and stays down until it pours.
    page.down(1, 1100, 200)
    x = 1100
    end = time.time() + 30
    while dish_frame(page.screen()) == 5:
        check(time.time() < end, "pour: the pot did not pour")
        if x > 520:
            x -= 10
            page.move(1, x, 200)
        time.sleep(0.03)
    page.up(1)
    result = page.wait_for(lambda s: dish_frame(s) == 7, "the drink into the glass", timeout=20)
    print("result: %s" % result, flush=True)
    time.sleep(1.5)
    page.shot("result")
    check(page.command("print child charWin visible") == "charWin.visible true", "the result shows no winning cook")
    score = page.command("print field timepercent").split()[1]
    check(page.command("print child score text") == "score.text " + score, "the result shows another score")
    figures["score"] = score
    figures["frame step (ms)"] = page.eval("frameFigures()")
    figures["browser frame interval (ms, mean of 60)"] = round(page.eval(
        "new Promise(done => { let n = 0, t0 = 0; const f = t => { if (n === 0) t0 = t;"
        " if (++n === 61) done((t - t0) / 60); else requestAnimationFrame(f); }; requestAnimationFrame(f); })"), 2)
    figures["download, compressed (bytes)"] = site_bytes
    return figures


def main():
    # A stopped test (a timeout's SIGTERM) still closes the browser and the server.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    site = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "web", "site")
    check(os.path.isfile(os.path.join(site, "index.html")), "no built site in %s (tools/web/build.sh)" % site)
    site_bytes = sum(os.path.getsize(os.path.join(site, f)) for f in os.listdir(site) if f.endswith(".gz"))
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "web", "serve.py"), "--port", "0", site],
                              stdout=subprocess.PIPE, text=True, env=dict(os.environ, GK_SERVE_QUIET="1"))
    profile = tempfile.mkdtemp(prefix="gk-browser-")
    browser = None
    try:
        global URL
        URL = server.stdout.readline().split()[-1]
        check(URL.startswith("http://127.0.0.1:"), "the server did not start: %r" % URL)
        browser = Browser(profile)
        figures = play(Page(browser), site_bytes)
        for k, v in figures.items():
            print("  %s: %s" % (k, v))
        print("browser test: passed")
        return 0
    except Failure as e:
        print("browser test: FAILED: %s" % e)
        return 1
    finally:
        if browser:
            browser.close()
        server.terminate()
        server.wait()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
