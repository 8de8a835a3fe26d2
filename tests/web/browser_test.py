#!/usr/bin/env python3
"""The browser build played in a real browser: Debian's chromium, headless, driven
through its DevTools protocol (tools/web/devtools.py), with a phone's sound policy
(no sound before the first touch) and touch emulation.

On every screen shape of the table (phones and tablets from 4:3 to 21:9, at their
pixel ratios) it loads the page and checks that the game draws (pixel probes of what
the page shows), then taps the drawn centres of the dish choice's next page and back,
a dish's pause, and both versus players' flames, and checks that the game read each
touch within a stage pixel of that centre and did what the button does. On the 20:9
phone player 2 of the boiling contest scores, and the lemongrass drink is played from
the dish choice to its result by touch. It also checks that two fingers are two touch
points, that the sound starts on the first tap, that a hidden page stops the game
clock, the tilt from keys, from device motion and from the game's tilt pad, the back
gesture, key hints only after a key, the phone's buzzes, that settings survive loading
the page anew (the records kept in IndexedDB), and that after one visit the game starts
with no network. Every wait is for a condition,
with a generous deadline; what takes the game time (a screen's animation, a heat
step) has its deadline on the game clock, which a busy machine slows down.

    tests/web/browser_test.py [SITE]      (default: build/web/site)
    GK_BROWSER_SHOTS=DIR                  also save what the page shows, as PNG
    GK_BROWSER_ONLY=TEXT                  only the shapes whose name holds TEXT ("16:9")
    GK_BROWSER_BREAK=draw|sound|tap       break the page on purpose (no drawing, no
                                          sound unlock, touches 12 px off): the test
                                          must then fail
"""
import base64
import json
import os
import re
import signal
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "web"))
from devtools import DEFAULT_SITE, Failure, Page, browser, check, served  # noqa: E402

STAGE_W, STAGE_H = 1280, 720
FRAME_RATE = 30  # the game clock's frames a second

# name, CSS width, height, device pixel ratio; the taps are checked on each.
SHAPES = [
    ("20:9 phone", 915, 412, 2.6),
    ("19.5:9 phone", 844, 390, 3),
    ("4:3 tablet", 1024, 768, 2),
    ("16:10 tablet", 1280, 800, 2),
    ("16:9", 1280, 720, 1),
    ("21:9 phone", 1120, 480, 2),
]

BUZZES = "navigator.vibrate = function (ms) { (window.gkBuzzes = window.gkBuzzes || []).push(ms); return true; };"

# Ways to break the page, to see the test fail.
BREAKS = {
    "draw": """for (const C of [WebGLRenderingContext, self.WebGL2RenderingContext]) if (C)
                 for (const f of ['drawArrays', 'drawElements']) C.prototype[f] = function () {};""",
    "sound": "AudioContext.prototype.resume = function () { return Promise.resolve(); };",
    "tap": """const rect = Element.prototype.getBoundingClientRect;
              Element.prototype.getBoundingClientRect = function () {
                const r = rect.call(this);
                return this.id === 'canvas' ? new DOMRect(r.x - 12, r.y - 12, r.width, r.height) : r; };""",
}


def png_pixels(data):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG."""
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "the screenshot is no PNG")
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            check(depth == 8 and colour in (2, 6), "screenshot PNG of an unexpected kind")
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


class Phone(Page):
    """The page on one screen shape, touched by fingers and read through command()."""

    def __init__(self, b, name, width, height, scale):
        super().__init__(b)
        self.name, self.width, self.height, self.scale = name, width, height, scale
        self.fingers, self.ids = {}, {}
        # Where the stage is drawn on the page: fitted whole and centred.
        self.fit = min(width / STAGE_W, height / STAGE_H)
        self.off = ((width - STAGE_W * self.fit) / 2, (height - STAGE_H * self.fit) / 2)

    def css(self, sx, sy):
        return self.off[0] + sx * self.fit, self.off[1] + sy * self.fit

    def command(self, line):
        out = self.eval("command(%s)" % json.dumps(line))
        check(not out.startswith("error:"), "command(%r): %s" % (line, out))
        return out.strip()

    def look(self, *lines, errors=False):
        """Several lines' answers from one call to the page (one look at one frame); an
        answer that is an error fails, unless errors=True hands it back."""
        out = [v.strip() for v in self.eval("[%s]" % ", ".join("command(%s)" % json.dumps(c) for c in lines))]
        for line, answer in zip(lines, out):
            check(errors or not answer.startswith("error:"), "command(%r): %s" % (line, answer))
        return out

    def screen(self):
        return self.command("print screen")

    def frame(self):
        return int(self.command("print time").split()[-1])

    def centre(self, path, wait=20):
        """A child's centre in stage coordinates."""
        end = time.time() + wait
        while True:  # a screen just opened sets its children up in its first frame
            out = self.eval("command(%s)" % json.dumps("print child %s bounds" % path)).strip()
            if not out.startswith("error:"):
                break
            check(time.time() < end, "%s: %s" % (self.name, out))
        words = out.split()
        x, y, w, h = (float(v) for v in words[1:5])
        return x + w / 2, y + h / 2

    def wait_for(self, pred, what, timeout=30):
        """Until the screen line satisfies pred, for `timeout` seconds of the game clock
        (GameDeadline): screens wait out their animations in game time."""
        deadline = GameDeadline(self, timeout)
        while True:
            last, clock = self.look("print screen", "print time")
            if pred(last):
                return last
            check(not deadline.over(int(clock.split()[-1])), "%s: still '%s' after %d s" % (what, last, timeout))

    def wait_frames(self, n):
        """Until the game clock has run n frames more."""
        target = self.frame() + n
        end = time.time() + 60
        while self.frame() < target:
            check(time.time() < end, "the game clock stopped")

    def wait_input(self):
        """Until the screen takes input (a new screen first waits out its guard)."""
        # First a double tap's gap (300 ms) on the game clock, which also lets a new
        # screen run its first frame and set its guard (a quick second tap near the last
        # falls on nothing, as the game means it to); then the guard itself.
        self.wait_frames(10)
        end = time.time() + 30
        while self.command("print root cangovar") != "root.cangovar 1":
            check(time.time() < end, "the screen never took input")

    # Fingers as a touch screen reports them, in stage coordinates: every event lists
    # the fingers still down, and every new touch has an identifier of its own.
    def _touch_event(self, kind):
        points = []
        for f, (sx, sy) in sorted(self.fingers.items()):
            x, y = self.css(sx, sy)
            points.append({"x": x, "y": y, "id": self.ids[f], "radiusX": 4, "radiusY": 4, "force": 1})
        return "Input.dispatchTouchEvent", {"type": kind, "touchPoints": points}

    def _touch(self, kind):
        self.call(*self._touch_event(kind))

    def touches(self):
        return self.command("print touches").splitlines()

    def seen(self, count):
        """Until the game has as many fingers down as the page."""
        end = time.time() + 20
        while True:
            t = self.touches()
            if len(t) == count + 1 and t[0] == "touches %d" % count:
                return
            check(time.time() < end, "%s: the game never saw %d fingers: %s" % (self.name, count, t))

    next_id = 0  # touch identifiers never repeat, across pages too

    def down(self, finger, sx, sy):
        Phone.next_id += 1
        self.ids[finger] = Phone.next_id
        self.fingers[finger] = (sx, sy)
        self._touch("touchStart")
        self.seen(len(self.fingers))

    def move(self, finger, sx, sy):
        self.fingers[finger] = (sx, sy)
        self._touch("touchMove")

    def reached(self, sx, sy):
        """Until the game reads the newest finger at this stage point."""
        end = time.time() + 20
        while True:
            t = self.touches()[-1].split()
            if t[0] == "touch" and abs(float(t[2]) - sx) <= 1 and abs(float(t[3]) - sy) <= 1:
                return
            check(time.time() < end, "%s: the game never read the finger at %g, %g: %s" % (self.name, sx, sy, t))

    def up(self, finger):
        del self.fingers[finger]
        self._touch("touchEnd")
        self.seen(len(self.fingers))

    def drag(self, finger, path):
        # The finger lands and its moves go at once, as a finger's stream of them does: the
        # browser hands them on in order (joining the moves of one frame), and the game
        # follows the finger's path between them. Then the game reads it at the end.
        Phone.next_id += 1
        self.ids[finger] = Phone.next_id
        self.fingers[finger] = path[0]
        moves = [self._touch_event("touchStart")]
        for (ax, ay), (bx, by) in zip(path, path[1:]):
            steps = max(1, int(max(abs(bx - ax), abs(by - ay)) / 48))
            for k in range(1, steps + 1):
                self.fingers[finger] = (ax + (bx - ax) * k / steps, ay + (by - ay) * k / steps)
                moves.append(self._touch_event("touchMove"))
        self.call_all(moves)
        self.reached(*path[-1])
        self.up(finger)

    def press_at(self, path):
        """Puts a finger on the drawn centre of a child; checks where the game read it."""
        sx, sy = self.centre(path)
        self.down(1, sx, sy)
        line = [t for t in self.touches() if t.startswith("touch ")][-1].split()
        gx, gy = float(line[2]), float(line[3])
        check(abs(gx - sx) <= 1 and abs(gy - sy) <= 1,
              "%s: a touch on %s's centre (%.1f, %.1f) reached the game at (%.1f, %.1f)" %
              (self.name, path, sx, sy, gx, gy))
        return sx, sy

    def tap_at(self, path):
        self.press_at(path)
        self.up(1)

    def pixels(self, width=160):
        """What the page shows, shrunk to about `width` px across: (w, h, rows)."""
        data = self.call("Page.captureScreenshot", {"format": "png", "clip": {
            "x": 0, "y": 0, "width": self.width, "height": self.height, "scale": width / self.width}})["data"]
        return png_pixels(base64.b64decode(data))

    def shot(self, name):
        folder = os.environ.get("GK_BROWSER_SHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
            with open(os.path.join(folder, name + ".png"), "wb") as f:
                f.write(base64.b64decode(data))


def dish_frame(screen_line, dish="game_takrai"):
    m = re.match(r"screen %s (\d+)$" % dish, screen_line)
    return int(m.group(1)) if m else 0


def check_draws(p):
    """The stage shows a picture, not one flat colour (a game that draws nothing fails)."""
    w, h, rows = p.pixels()
    x0, y0 = p.off[0] * w / p.width, p.off[1] * h / p.height
    inside = [rows[y][x] for y in range(int(y0) + 1, int(h - y0) - 1) for x in range(int(x0) + 1, int(w - x0) - 1)]
    colours = {(r >> 4, g >> 4, b >> 4) for r, g, b in inside}
    check(len(colours) >= 24, "%s: the stage shows %d colours: the game draws nothing" % (p.name, len(colours)))
    # No bars: the page's rim, beyond the stage on any shape not 16:9, shows the kitchen too.
    rim = [rows[y][x] for y in range(h) for x in range(w) if min(x, y, w - 1 - x, h - 1 - y) < 2]
    dark = sum(1 for px in rim if max(px) < 48)
    check(dark <= len(rim) // 50, "%s: %d of the %d pixels round the page's rim are near black" % (p.name, dark, len(rim)))


class GameDeadline:
    """A deadline on the game clock, for what takes the game time: a loaded machine runs
    the game slower, and the wait lasts as long in game time. The wall clock's deadline,
    some times longer, still ends the wait if the clock has stopped."""

    def __init__(self, p, seconds, wall=5):
        self.p, self.until = p, p.frame() + seconds * FRAME_RATE
        self.wall_end = time.time() + seconds * wall

    def over(self, frame=None):
        return (self.p.frame() if frame is None else frame) > self.until or time.time() > self.wall_end


# The player's hand on a flame, in the page: every browser frame it looks at the marker
# and holds the flame while the marker is below the band's middle, by touches on the
# canvas as the browser sends them, until the screen line matches `until`.
HOLD = """(function (area, marker, band, until, id, fit, offX, offY) {
  const hold = window.gkHold = {done: false, stop: false, presses: 0};
  const canvas = document.getElementById('canvas');
  let held = null;
  function centre(path) {
    const w = command('print child ' + path + ' bounds').trim().split(/\\s+/);
    return w[0] === path + '.bounds' ? [+w[1] + w[3] / 2, +w[2] + w[4] / 2] : null;
  }
  function touch(type, at) {
    const t = new Touch({identifier: id, target: canvas, clientX: offX + at[0] * fit, clientY: offY + at[1] * fit,
                         radiusX: 4, radiusY: 4, force: 1});
    const down = type === 'touchstart' ? [t] : [];
    canvas.dispatchEvent(new TouchEvent(type, {cancelable: true, bubbles: true, touches: down, targetTouches: down,
                                               changedTouches: [t]}));
  }
  function look() {
    const finished = hold.stop || new RegExp(until).test(command('print screen').trim());
    const m = centre(marker), b = centre(band), a = centre(area);
    const want = !finished && m && b && a && m[0] < b[0];
    if (want && !held) { held = a; touch('touchstart', a); ++hold.presses; }
    else if (!want && held) { touch('touchend', held); held = null; }
    if (finished) hold.done = true; else requestAnimationFrame(look);
  }
  requestAnimationFrame(look);
})(%s)"""


def hold_in_band(p, area, marker, band, until, seconds=40):
    """Holds a flame while its marker is below the band and lets go above it, until the
    screen line matches `until`. The flame takes the finger at its drawn centre (checked
    first, a touch from the browser's input); then the hand in the page (HOLD) holds it:
    a hand that looks through the test's calls, each waiting for the page's next
    frame, sees the marker late on a busy machine and overshoots the band every time."""
    p.press_at(area)
    p.up(1)
    Phone.next_id += 1
    args = [area, marker, band, until, Phone.next_id, p.fit, p.off[0], p.off[1]]
    p.eval(HOLD % ", ".join(json.dumps(a) for a in args))
    deadline = GameDeadline(p, seconds)
    while not p.eval("window.gkHold.done"):
        time.sleep(0.05)  # a look now and then: the hand itself looks every frame
        if deadline.over():
            p.eval("window.gkHold.stop = true")
            p.until("window.gkHold.done", "the hand on the flame letting go")
            raise Failure("%s: %s's marker was not held in its band (%d presses)" %
                          (p.name, area, p.eval("window.gkHold.presses")))
    p.seen(0)


def paused(p, what):
    """Until the dish says it is paused."""
    end = time.time() + 20
    while p.command("print field paused") != "field.paused 1":
        check(time.time() < end, "%s: %s" % (p.name, what))


def go(p, button, pred, what):
    """Taps a button at its drawn centre once the screen takes input; waits for where it leads."""
    p.wait_input()
    p.tap_at(button)
    try:
        return p.wait_for(pred, "%s: %s" % (p.name, what))
    except Failure:
        p.shot(p.name.replace(" ", "_").replace(":", "x") + "_failed")  # what the player saw
        raise


def taps(p, player2_scores):
    """The corner buttons and the flames, tapped at their drawn centres, from the title on."""
    go(p, "btplay", lambda s: s.startswith("screen menu "), "the play button")
    go(p, "btmain", lambda s: s.startswith("screen choose_menu_forone "), "the dish button")
    # Dish choice: next page, then back to the menu.
    p.wait_input()
    p.tap_at("nextt")
    end = time.time() + 20
    while p.command("print child menu frame") != "menu.frame 2":
        check(time.time() < end, "%s: the next page arrow does not page on" % p.name)
    # the new page slides in over 8 frames, over the back button's corner
    p.wait_frames(10)
    go(p, "btback", lambda s: s.startswith("screen menu "), "dish choice's back")

    # A dish's pause, and leaving the dish from it.
    go(p, "btmain", lambda s: s.startswith("screen choose_menu_forone "), "the dish button")
    go(p, "hit2", lambda s: dish_frame(s) == 1, "the lemongrass card")
    p.wait_input()
    p.tap_at("btpause")
    paused(p, "the pause button does not pause")
    left = go(p, "pausecard.btleave", lambda s: not s.startswith("screen game_takrai "), "the pause card's leave")
    if left.startswith("screen choose_menu_forone "):
        go(p, "btback", lambda s: s.startswith("screen menu "), "dish choice's back")

    # Versus boiling: each player's flame takes their finger.
    go(p, "btvs", lambda s: s == "screen vsMode 1", "the versus button")
    p.wait_input()
    p.tap_at("btnext1")
    check(p.command("print child iconvs frame") == "iconvs.frame 3", "%s: the contest is not boiling" % p.name)
    p.command("set field numvar 1")
    go(p, "btstart", lambda s: s == "screen vsMode 54", "the boiling contest")
    for oven, area, tt in (("oven", "mctouch", "tt"), ("oven2", "mctouch2", "tt2")):
        p.press_at("%s.%s" % (oven, area))
        check(p.command("print child %s %s" % (oven, tt)) == "%s.%s 1" % (oven, tt),
              "%s: %s's flame is not held under a finger on it" % (p.name, oven))
        p.up(1)
    if player2_scores:
        hold_in_band(p, "oven2.mctouch2", "oven2.tabb2", "oven2.medd2", "^screen vsMode 55$")
        check(p.command("print field num2") == "field.num2 1", "%s: player 2 did not score" % p.name)
        check(p.command("print child winloseMC2 frame") == "winloseMC2.frame 1", "%s: player 2 did not win" % p.name)


def first_touches(p, figures):
    """Two fingers at once are two touch points; the first tap starts the sound."""
    audio = "Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'"
    before = p.eval(audio)
    check(before == "suspended", "the sound is %s before the first touch (a phone keeps it suspended)" % before)
    # the page made the sound's context while the game downloaded, and the game plays through it
    check(p.eval("!!window.gkAudioContext && Module.SDL2.audio.scriptProcessorNode.context === window.gkAudioContext"),
          "the game's sound does not play through the context the page made for it")
    p.down(1, 150, 650)
    p.down(2, 1130, 650)
    touches = p.touches()
    read = [[float(v) for v in t.split()[1:]] for t in touches[1:]]
    check(len(read) == 2 and all(abs(a - b) <= 1 for r, w in zip(read, [[1, 150, 650], [2, 1130, 650]])
                                 for a, b in zip(r, w)),
          "two fingers did not reach the game as two touch points: %s" % touches)
    p.up(2)
    p.up(1)
    end = time.time() + 20
    while p.eval(audio) != "running":
        check(time.time() < end, "the sound did not start on the first tap (%s)" % p.eval(audio))
    figures["sound before / after the first tap"] = "%s / running" % before


def key_hints(p):
    """On a touch screen the keys line shows only after a key press, and goes at a touch."""
    def cream():  # the share of the keys line's spot (the title's foot, left) in its pill's cream
        w, h, rows = p.pixels(320)
        (x0, y0), (x1, y1) = p.css(40, 690), p.css(400, 712)
        k = w / p.width
        spot = [rows[int(y * k)][int(x * k)] for y in range(int(y0), int(y1)) for x in range(int(x0), int(x1), 3)]
        return sum(1 for r, g, b in spot if r > 230 and g > 215 and b > 180) / max(1, len(spot))

    def until(pred, what):
        end = time.time() + 20
        while not pred(cream()):
            check(time.time() < end, "%s: %s" % (p.name, what))

    until(lambda c: c < 0.1, "the keys line shows on a touch screen before any key")
    p.call("Input.dispatchKeyEvent", {"type": "rawKeyDown", "key": "Tab", "code": "Tab", "windowsVirtualKeyCode": 9})
    p.call("Input.dispatchKeyEvent", {"type": "keyUp", "key": "Tab", "code": "Tab", "windowsVirtualKeyCode": 9})
    until(lambda c: c > 0.5, "the keys line does not show after a key press")
    p.down(1, 640, 250)
    p.up(1)
    until(lambda c: c < 0.1, "the keys line stays after a touch")


def back_gesture(p, url):
    """The phone's back gesture (a history back) goes back on a screen, pauses a dish and,
    given twice on the title, leaves the page."""
    go(p, "btplay", lambda s: s.startswith("screen menu "), "the play button")
    go(p, "btmain", lambda s: s.startswith("screen choose_menu_forone "), "the dish button")
    p.wait_input()
    p.eval("history.back()")
    p.wait_for(lambda s: s.startswith("screen menu "), "%s: back on the dish choice" % p.name)
    go(p, "btmain", lambda s: s.startswith("screen choose_menu_forone "), "the dish button")
    go(p, "hit2", lambda s: dish_frame(s) == 1, "the lemongrass card")
    p.wait_input()
    p.eval("history.back()")
    paused(p, "the back gesture does not pause the dish")
    check(p.eval("location.href") == url and dish_frame(p.screen()) == 1, "%s: back left the dish" % p.name)
    # On the title: the first back stays, the second leaves the page.
    p.open(url, p.width, p.height, p.scale)
    p.wait_for(lambda s: s.startswith("screen menu_first "), "the title")
    p.down(1, 640, 250)
    p.up(1)
    p.eval("history.back()")
    p.wait_frames(5)
    check(p.eval("location.href") == url, "%s: one back on the title left the page" % p.name)
    p.eval("history.back()")
    end = time.time() + 20
    while True:
        try:
            if p.eval("location.href") != url:
                break
        except Failure:  # the page is going
            pass
        check(time.time() < end, "%s: a second back on the title did not leave the page" % p.name)


def bael_tilt(p):
    """The bael drink's tilt with no motion sensor: the game's tilt pad stands in; then
    device motion takes over and the pad goes."""
    go(p, "btplay", lambda s: s.startswith("screen menu "), "the play button")
    go(p, "btmain", lambda s: s.startswith("screen choose_menu_forone "), "the dish button")
    go(p, "hit1", lambda s: dish_frame(s, "game_matoom") == 1, "the bael drink card")
    p.wait_input()

    def tilt_now():
        return [float(v) for v in p.command("print accelerometer").split()[1:]]

    def reads(want, what):  # within a stage pixel on the pad (1/72 g)
        want = [float(v) for v in want.split()[1:]]
        end = time.time() + 20
        while not all(abs(a - b) < 0.03 for a, b in zip(tilt_now(), want)):
            check(time.time() < end, "%s: %s: %s" % (p.name, what, tilt_now()))

    p.down(1, 1172, 600)
    p.move(1, 1208, 600)
    reads("accelerometer 0.5 0", "the tilt pad does not tilt")
    p.up(1)
    reads("accelerometer 0 0", "the tilt stays after the finger lifts")
    # A motion reading (right edge half down, the screen turned left): the sensor takes over.
    # (Chromium's sensor emulation sent this build no device motion, so the page's event stands in.)
    p.eval("window.dispatchEvent(new DeviceMotionEvent('devicemotion', "
           "{accelerationIncludingGravity: {x: 0, y: 4.903325, z: 8.49}}))")
    reads("accelerometer 0.5 0", "device motion does not tilt")
    p.down(1, 1172, 600)
    p.move(1, 1100, 600)
    p.wait_frames(3)
    reads("accelerometer 0.5 0", "the pad still tilts beside a sensor")
    p.up(1)


def offline(p, url):
    """After one visit the game starts with no network, from the page's offline copy."""
    p.until("!!(navigator.serviceWorker && navigator.serviceWorker.controller)", "no service worker took the page")
    p.until("caches.keys().then(k => k.some(n => n.startsWith('gesture-kitchen-')))", "no offline copy was kept")
    p.call("Network.enable")
    p.call("Network.emulateNetworkConditions", {"offline": True, "latency": 0, "downloadThroughput": -1,
                                                "uploadThroughput": -1})
    try:
        p.open(url, p.width, p.height, p.scale)
        p.wait_for(lambda s: s.startswith("screen menu_first "), "the title, offline")
        check_draws(p)
    finally:
        p.call("Network.emulateNetworkConditions", {"offline": False, "latency": 0, "downloadThroughput": -1,
                                                    "uploadThroughput": -1})


def hidden_page(p):
    """A hidden page stops the game clock; shown again, it runs on."""
    hide = ("Object.defineProperty(document, 'hidden', {configurable: true, get: () => %s});"
            "Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => '%s'});"
            "document.dispatchEvent(new Event('visibilitychange'));")
    p.eval(hide % ("true", "hidden"))
    t0 = p.command("print time")
    # thirty of the browser's animation frames go by
    p.eval("new Promise(done => { let n = 0; const f = () => ++n === 30 ? done() : requestAnimationFrame(f);"
           " requestAnimationFrame(f); })")
    t1 = p.command("print time")
    p.eval(hide % ("false", "visible"))
    check(t0 == t1, "the game ran on while the page was hidden (%s, then %s)" % (t0, t1))
    p.wait_frames(3)


def tilt(p):
    """The arrow keys tilt until the motion sensor reports; then the sensor does."""
    def key(kind, name, code):
        p.call("Input.dispatchKeyEvent", {"type": kind, "key": name, "code": name, "windowsVirtualKeyCode": code})

    def reads(want, what):
        end = time.time() + 20
        while p.command("print accelerometer") != want:
            check(time.time() < end, "%s: %s" % (what, p.command("print accelerometer")))

    key("rawKeyDown", "ArrowRight", 39)
    reads("accelerometer 0.6 0", "the right arrow key does not tilt")
    key("keyUp", "ArrowRight", 39)
    reads("accelerometer 0 0", "the tilt stays after the key")
    # The phone is held turned left (screen angle 90): its own y axis runs along the screen.
    p.eval("window.dispatchEvent(new DeviceMotionEvent('devicemotion', "
           "{accelerationIncludingGravity: {x: 0, y: 4.903325, z: 8.49}}))")
    reads("accelerometer 0.5 0", "device motion (right edge half down) did not tilt right")
    key("rawKeyDown", "ArrowLeft", 37)
    p.wait_frames(2)
    key("keyUp", "ArrowLeft", 37)
    p.wait_frames(2)
    reads("accelerometer 0.5 0", "the arrow keys still tilt beside the sensor")


def lemongrass(p, figures):
    """The lemongrass drink from the dish choice to its result, by touch."""
    go(p, "btplay", lambda s: s.startswith("screen menu "), "the play button")
    go(p, "btmain", lambda s: s.startswith("screen choose_menu_forone "), "the dish button")
    p.shot(p.name.replace(" ", "_").replace(":", "x") + "_dish_choice")
    go(p, "hit2", lambda s: dish_frame(s) == 1, "the lemongrass card")

    # 1: slice: strokes down across the guide lines until the three rounds are done.
    strokes = 0
    while dish_frame(p.screen()) == 1:
        check(strokes < 150, "slicing: 150 strokes and the step is not done")
        p.drag(1, [(568, 270), (568, 520)])
        strokes += 1
    print("  sliced in %d strokes" % strokes, flush=True)
    p.wait_for(lambda s: dish_frame(s) == 3, "the lemongrass into the pot")

    # 3: heat: the flame held at its drawn centre while the marker is below its band.
    hold_in_band(p, "t.mctouch", "t.tabb", "t.medd", "^screen game_takrai (?!3$)")
    p.wait_for(lambda s: dish_frame(s) == 4, "the heat step")

    # 4: drag the sugar into the pot; it pours in before the next step.
    for tries in range(1, 6):
        p.drag(1, [p.centre("sugar"), p.centre("watertakrai")])
        try:
            p.wait_for(lambda s: dish_frame(s) == 5, "the sugar", timeout=8)
            break
        except Failure:
            check(tries < 5, "sugar: five drags and it is not in the pot")

    # 5: tip the pot: a finger moves slowly to the left and stays down until it pours.
    p.down(1, 1100, 200)
    x = 1100
    deadline = GameDeadline(p, 60)
    while dish_frame(p.screen()) == 5:
        check(not deadline.over(), "pour: the pot did not pour")
        if x > 520:
            x -= 10
            p.move(1, x, 200)
            p.reached(x, 200)
        p.wait_frames(1)
    p.up(1)
    result = p.wait_for(lambda s: dish_frame(s) == 7, "the drink into the glass")
    print("  result: %s" % result, flush=True)
    deadline = GameDeadline(p, 20)  # the result's animation brings the cook on
    while p.command("print child charWin visible") != "charWin.visible true":
        check(not deadline.over(), "the result shows no winning cook")
    p.shot(p.name.replace(" ", "_").replace(":", "x") + "_result")
    score = p.command("print field timepercent").split()[1]
    check(p.command("print child score text") == "score.text " + score, "the result shows another score")
    figures["lemongrass score"] = score
    buzzes = p.eval("window.gkBuzzes || []")
    check(buzzes.count(12) >= 36 and buzzes.count(35) == 4 and buzzes.count(90) == 1,
          "the phone did not buzz for every slice, step and the result: %s" % buzzes)


def settings_survive_reload(p, url):
    """Settings changed on the settings screen are there again when the page is loaded anew
    (the records' folder is kept in IndexedDB); then they are put back as they were."""
    def press(button, field, want):
        """Taps a button until the field it sets reads `want` (a screen takes no tap before it is drawn)."""
        end = time.time() + 20
        while p.command("print root %s" % field) != "root.%s %s" % (field, want):
            check(time.time() < end, "%s: %s did not set %s to %s" % (p.name, button, field, want))
            p.tap_at(button)
            p.wait_frames(3)

    def change(steps, music, left):
        go(p, "btplay", lambda s: s.startswith("screen menu "), "the play button")
        go(p, "btsettings", lambda s: s == "screen settings 1", "the settings button")
        stored = p.eval("window.recordsStored || 0")
        for button, field, want in steps:
            press(button, field, want)
        p.until("(window.recordsStored || 0) > %d && !Module.gkSync.busy" % stored, "the settings stored in IndexedDB")
        p.open(url, p.width, p.height, p.scale)
        p.wait_for(lambda s: s.startswith("screen menu_first "), "the title after a reload")
        check(p.command("print root musicVolume") == "root.musicVolume %d" % music,
              "%s: the music volume was lost by a reload" % p.name)
        check(p.command("print root leftHanded") == "root.leftHanded %s" % left,
              "%s: the left-handed setting was lost by a reload" % p.name)

    change((("panel.musicminus", "musicVolume", 70), ("panel.musicminus", "musicVolume", 60),
            ("panel.lefthand", "leftHanded", "true")), 60, "true")
    change((("panel.musicplus", "musicVolume", 70), ("panel.musicplus", "musicVolume", 80),
            ("panel.lefthand", "leftHanded", "false")), 80, "false")
    print("  settings kept over a reload", flush=True)


def run(url, broken):
    figures = {}
    first = True
    only = os.environ.get("GK_BROWSER_ONLY", "")
    for name, width, height, scale in SHAPES:
        if only and only not in name:
            continue
        # Each shape in a browser of its own, as a phone opens the game: a fresh profile.
        with browser() as b:
            print("%s (%dx%d at %g)" % (name, width, height, scale), flush=True)
            p = Phone(b, name, width, height, scale)
            # The buzzes the page asks of the phone, kept for checking.
            p.call("Page.addScriptToEvaluateOnNewDocument", {"source": BUZZES})
            if broken:
                p.call("Page.addScriptToEvaluateOnNewDocument", {"source": BREAKS[broken]})
            p.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
            p.open(url, width, height, scale)
            p.wait_for(lambda s: s.startswith("screen menu_first "), "the title")
            # The server sends no cross-origin isolation (serve.py without --threads): the page
            # plays the single-threaded build, the one a plain static host serves.
            check(p.eval("window.gkGame") == "game" and not p.eval("self.crossOriginIsolated"),
                  "%s: the page runs %s, not the single-threaded build" % (name, p.eval("window.gkGame")))
            check_draws(p)
            p.shot(name.replace(" ", "_").replace(":", "x") + "_title")
            if first:
                first_touches(p, figures)
                key_hints(p)
                back_gesture(p, url)
                p.open(url, width, height, scale)
                bael_tilt(p)
                offline(p, url)
                p.open(url, width, height, scale)
                p.wait_for(lambda s: s.startswith("screen menu_first "), "the title")
                hidden_page(p)
                tilt(p)
                settings_survive_reload(p, url)
                first = False
            taps(p, player2_scores=name in ("20:9 phone", "4:3 tablet"))
            if name == "20:9 phone":
                p.open(url, width, height, scale)
                lemongrass(p, figures)
                figures["frame step (ms)"] = p.eval("frameFigures()")
            print("  taps landed", flush=True)
    return figures


def main():
    # A stopped test (a timeout's SIGTERM) still closes the browser and the server.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    site = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_SITE
    broken = os.environ.get("GK_BROWSER_BREAK", "")
    try:
        check(broken in ("",) + tuple(BREAKS), "GK_BROWSER_BREAK is one of %s" % ", ".join(BREAKS))
        check(os.path.isfile(os.path.join(site, "index.html")), "no built site in %s (tools/web/build.sh)" % site)
        with served(site) as url:
            figures = run(url, broken)
        for k, v in figures.items():
            print("  %s: %s" % (k, v))
        print("browser test: passed")
        return 0
    except Failure as e:
        print("browser test: FAILED: %s" % e)
        return 1


if __name__ == "__main__":
    sys.exit(main())
