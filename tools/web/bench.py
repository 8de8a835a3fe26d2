#!/usr/bin/env python3
"""The browser build's figures against their targets, in headless chromium (driven over
its DevTools protocol, tools/web/devtools.py):

- download: the bytes a first visit is sent (every answer, compressed as served, counted
  by the server: the service worker's copy of the build included);
- first frame: from the start of loading the page to the game's first frame, on a
  first visit (a fresh browser profile) and on a visit after it (the browser's cache);
- on a phone-class CPU (docs/performance.md): Chromium's CPU throttling stands in for a
  phone's slower CPU and its network emulation for a mobile link. At a phone's screen
  (915x412 at 2.6) and a tablet's (1280x800 at 2), with the CPU 1x and 4x slower, the
  page plays the desktop benchmark's session (gk-bench --write-session: the title, the
  main menu and every screen it opens, every page of the dish choice, each dish that has
  a demo through its result, then every screen again) as a demo paced to the game's
  frames, and writes the frame log (docs/scripts.md) into its file system; a frame's time
  is its tick + draw + present, as the desktop benchmark reads it. The worst frame at a
  screen change, each dish's p99 and the page's peak memory (JS heap + wasm) come from
  it. Loading: the first frame on a cold cache over DevTools' "Fast 4G" link (9 Mbit/s
  less its 10%, 165 ms latency) with the CPU 4x slower, the page's first paint (the
  loading picture), and the same page again (cached).

    tools/web/bench.py [SITE]        (default: build/web/site; build it with tools/web/build.sh)
    GK_BENCH_RUNS=N                  starts timed of each kind for the first two (default 3; the median counts)
      --load                         the loading figures only (no sessions)
      --quick                        the session without the dishes (every other screen)
      --sizes phone,tablet           screen shapes
      --cpu 1,4                      CPU slow-down factors
      --runs N                       runs of every configuration, interleaved; figures are medians
      --pages isolated,plain         the page as tools/web/serve.py serves it, cross-origin isolated
                                     (the threaded build), and without the headers (the single-threaded one)
      --markdown FILE                also write the phone-class table as Markdown
      --keep DIR                     keep each session's frame log in DIR

Prints one line per figure with its target; exits 1 when a figure misses its target.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import DEFAULT_SITE, ROOT, Browser, Failure, Page, browser, check, served  # noqa: E402

TARGET_BYTES = 8_000_000
TARGET_FIRST_FRAME_MS = 1500

FIRST_FRAME = "window.firstFrameAt - performance.getEntriesByType('navigation')[0].startTime"
# A visit is over once its sounds are unpacked and its service worker has kept the build.
VISIT_DONE = "navigator.serviceWorker.ready.then(function () { return !!window.soundsAt; })"


def sent_so_far(log):
    """The bytes the server has sent so far (serve.py's GK_SERVE_SENT lines): the page's,
    its workers' and its service worker's answers alike."""
    try:
        with open(log) as f:
            return sum(int(l.split()[0]) for l in f if l.strip())
    except FileNotFoundError:
        return 0


def new_log():
    fd, path = tempfile.mkstemp(prefix="gk-bench-sent-")
    os.close(fd)
    return path


def visit(url, runs, log):
    """Fresh-profile first visits and the visits after them: (bytes sent, first-frame ms) lists."""
    sent, first, again = [], [], []
    for _ in range(runs):
        with browser() as b:
            page = Page(b)
            before = sent_so_far(log)
            page.open(url, 915, 412, 2.6)
            page.until(VISIT_DONE, "the sounds and the offline copy", 120)
            sent.append(sent_so_far(log) - before)
            first.append(page.eval(FIRST_FRAME))
            page.open(url, 915, 412, 2.6)
            again.append(page.eval(FIRST_FRAME))
    return sent, first, again


def line(name, value, unit, target, ok, spread=""):
    print("%-44s %10s %-5s target %s  %s%s" % (name, format(round(value), ","), unit, target,
                                               "ok" if ok else "MISSED", spread), flush=True)
    return ok


SIZES = {"phone": (915, 412, 2.6), "tablet": (1280, 800, 2.0)}
FAST_4G = {"offline": False, "latency": 165, "downloadThroughput": 9e6 / 8 * 0.9,
           "uploadThroughput": 1.5e6 / 8 * 0.9, "connectionType": "cellular4g"}
MB = 1000 * 1000


def session(quick):
    """The session script and what gk-bench says of it (frames, the second pass, the dishes)."""
    build = os.path.join(ROOT, "build", "default")
    subprocess.run(["cmake", "--preset", "default"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "default", "-j4", "--target", "gk-bench", "gesture-kitchen"],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    fd, path = tempfile.mkstemp(suffix=".script", prefix="gk-bench-")
    os.close(fd)
    out = subprocess.run([os.path.join(build, "gk-bench"), "--write-session", path]
                         + (["--quick"] if quick else []), check=True, capture_output=True, text=True).stdout
    with open(path) as f:
        text = f.read()
    os.unlink(path)
    line = next(l for l in out.splitlines() if l.startswith("session:"))
    words = line.replace(";", " ").replace(",", " ").split()
    frames = int(words[words.index("frames") - 1])
    second = int(words[words.index("from") + 2])
    dishes = []
    if "played:" in words:
        for w in words[words.index("played:") + 1:]:
            if w in ("on", "(quick:"):
                break
            dishes.append(w)
    return text, frames, second, dishes, line


def open_page(profile, size, cpu):
    browser = Browser(profile)
    page = Page(browser)
    w, h, dpr = SIZES[size]
    page.call("Emulation.setDeviceMetricsOverride", {
        "width": w, "height": h, "deviceScaleFactor": dpr, "mobile": True,
        "screenOrientation": {"type": "landscapePrimary", "angle": 90}})
    page.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    page.call("Emulation.setCPUThrottlingRate", {"rate": cpu})
    page.call("Page.enable")
    page.call("Network.enable")
    return browser, page


def memory_now(page):
    metrics = {m["name"]: m["value"] for m in page.call("Performance.getMetrics")["metrics"]}
    wasm = page.eval("Module.HEAP8 ? Module.HEAP8.length : 0") or 0
    return metrics.get("JSHeapUsedSize", 0), wasm


def percentile(values, p):
    if not values:
        return 0.0
    v = sorted(values)
    return v[min(len(v) - 1, max(0, int(-(-p * len(v) // 100)) - 1))]


def read_frames(text):
    """(game frame, ms, screen, idle ms) per presented frame of a frame log."""
    rows = []
    for line in text.splitlines():
        if line.startswith("#") or not line.strip():
            continue
        c = line.split()
        rows.append((int(c[1]), (float(c[3]) + float(c[4]) + float(c[5])) / 1000, c[9], float(c[11]) / 1000))
    return rows


def play_session(site_url, profile, size, cpu, script, frames, keep):
    """Plays the session in a fresh page; the frame log's rows and the peak memory."""
    browser, page = open_page(profile, size, cpu)
    try:
        page.call("Performance.enable")
        bench = {"args": ["--seed", "1", "--demo", "/session.script", "--frame-log", "/frames.log",
                          "--frames", str(frames + 2)],
                 "files": {"session.script": script}}
        page.call("Page.addScriptToEvaluateOnNewDocument", {"source": "window.gkBench = %s;" % json.dumps(bench)})
        page.call("Page.navigate", {"url": site_url})
        page.until("!!window.firstFrameAt", "the first frame", 180)
        peak_js = peak_wasm = peak_sum = 0
        end = time.time() + 120 + 4 * frames / 30.0
        while not page.eval("!!window.quitAt"):
            if time.time() > end:
                raise Failure("the session did not end in time (%s)" % page.eval("command('print screen')"))
            js, wasm = memory_now(page)
            peak_js, peak_wasm, peak_sum = max(peak_js, js), max(peak_wasm, wasm), max(peak_sum, js + wasm)
            time.sleep(1.0)
        js, wasm = memory_now(page)
        peak_js, peak_wasm, peak_sum = max(peak_js, js), max(peak_wasm, wasm), max(peak_sum, js + wasm)
        log = page.eval("Module.FS.readFile('/frames.log', {encoding: 'utf8'})")
        if keep:
            os.makedirs(keep, exist_ok=True)
            with open(os.path.join(keep, "frames-%s-%gx-%d.log" % (size, cpu, time.time())), "w") as f:
                f.write(log)
        header = log.split("\n", 1)[0].split()  # "# renderer NAME output WxH ..."
        renderer = "%s, %s" % (header[2], header[4]) if len(header) > 4 else "?"
        return read_frames(log), (peak_js, peak_wasm, peak_sum), renderer
    finally:
        browser.close()


def session_figures(rows, second, dishes):
    """Worst frame at a screen change (first visits, later visits), p99 per dish, p99 overall."""
    out = {}
    body = rows[1:]  # the first frame is the start-up's
    changes_first, changes_later = [], []
    last = rows[0][2] if rows else ""
    for i, (frame, ms, screen, _idle) in enumerate(body):
        prev = body[i - 1][2] if i else last
        if screen != prev:
            # a screen's change shows over its first frames: the one that opens it and the next few
            window = [r[1] for r in body[i:i + 5] if r[2] == screen]
            (changes_first if frame < second else changes_later).append((max(window), screen))
    out["worst_change_first"] = max(changes_first, default=(0, "-"))
    out["worst_change_later"] = max(changes_later, default=(0, "-"))
    out["worst_any"] = max(((r[1], r[2]) for r in body), default=(0, "-"))
    per_dish = {}
    for d in dishes:
        v = [r[1] for r in body if r[2] == d]
        if v:
            per_dish[d] = percentile(v, 99)
    out["dish_p99"] = per_dish
    out["p99_later"] = percentile([r[1] for r in body if r[0] >= second], 99)
    out["worst_idle"] = max((r[3] for r in body), default=0)
    return out


def load_visit(site_url, profile, size, log):
    """Cold then cached visit over the emulated 4G link with the CPU 4x slower."""
    browser, page = open_page(profile, size, 4)
    try:
        page.call("Network.emulateNetworkConditions", FAST_4G)
        res = {}
        for visit in ("cold", "cached"):
            browser.events.clear()
            before = sent_so_far(log)
            page.call("Page.navigate", {"url": site_url})
            page.until("!!window.firstFrameAt", "the first frame (%s)" % visit, 180)
            first = page.eval("window.firstFrameAt")
            paint = page.eval("(performance.getEntriesByType('paint').find(e => e.name === 'first-contentful-paint')"
                              " || {startTime: 0}).startTime")
            start = page.eval("JSON.stringify(Module.gkStart || {})")
            # everything the visit downloads: the sounds come after the first frame, and
            # the service worker keeps the whole build (its downloads are counted too)
            page.until(VISIT_DONE, "the sounds and the offline copy (%s)" % visit, 180)
            res[visit] = {"first": first, "paint": paint, "sent": sent_so_far(log) - before,
                          "start": json.loads(start)}
        res["game"] = page.eval("window.gkGame || 'game'") + ".js"
        return res
    finally:
        browser.close()


def start_steps(marks):
    """Where a first frame's time went: the game's start steps (Module.gkStart), each the
    time since navigation at its end."""
    if not marks:
        return "(no start marks)"
    return ", ".join("%s %.0f" % (k, v) for k, v in sorted(marks.items(), key=lambda kv: kv[1]))


def phone_class(args, ok_all):
    """The figures on a phone-class CPU: (table rows, whether every target is met)."""
    sizes = args.sizes.split(",")
    cpus = [float(c) for c in args.cpu.split(",")]
    pages = args.pages.split(",")
    if any(p not in ("isolated", "plain") for p in pages) or any(z not in SIZES for z in sizes):
        raise Failure("--pages takes isolated and plain, --sizes phone and tablet")
    script, frames, second, dishes, said = ("", 0, 0, [], "") if args.load else session(args.quick)
    if said:
        print(said, flush=True)
    results = {}  # (page, size, cpu) -> the figures of each run
    loads = {}    # (page, size) -> the loading figures of each run
    loadavg = []
    logs = {p: new_log() for p in ("isolated", "plain")}
    with served(args.site, ["--threads"], logs["isolated"]) as isolated_url, \
            served(args.site, ["--no-isolation"], logs["plain"]) as plain_url:
        urls = {"isolated": isolated_url, "plain": plain_url}
        for run in range(args.runs):
            for p in pages:
                for size in sizes:
                    profile = tempfile.mkdtemp(prefix="gk-bench-")
                    try:
                        l = load_visit(urls[p], profile, size, logs[p])
                    finally:
                        shutil.rmtree(profile, ignore_errors=True)
                    loads.setdefault((p, size), []).append(l)
                    print("run %d %s %s load: first frame cold %.0f ms (first paint %.0f), cached %.0f ms;"
                          " sent %d bytes (%s)" % (run + 1, p, size, l["cold"]["first"], l["cold"]["paint"],
                                                   l["cached"]["first"], l["cold"]["sent"], l["game"]), flush=True)
                    for visit in ("cold", "cached"):
                        print("  %s: %s" % (visit, start_steps(l[visit]["start"])), flush=True)
                    if args.load:
                        continue
                    for cpu in cpus:
                        profile = tempfile.mkdtemp(prefix="gk-bench-")
                        try:
                            t0 = time.time()
                            rows, mem, renderer = play_session(urls[p], profile, size, cpu, script, frames, args.keep)
                        finally:
                            shutil.rmtree(profile, ignore_errors=True)
                        f = session_figures(rows, second, dishes)
                        f["memory"] = mem
                        f["renderer"] = renderer
                        results.setdefault((p, size, cpu), []).append(f)
                        loadavg.append(float(open("/proc/loadavg").read().split()[0]))
                        print("run %d %s %s %gx (%s; %.0f s, load %.1f): worst at a change %.1f ms (%s),"
                              " p99 later %.2f ms, worst dish p99 %.2f ms, peak memory %.0f MB" % (
                                  run + 1, p, size, cpu, renderer, time.time() - t0, loadavg[-1],
                                  f["worst_change_first"][0], f["worst_change_first"][1], f["p99_later"],
                                  max(f["dish_p99"].values(), default=0), mem[2] / MB), flush=True)

    for log in logs.values():
        os.unlink(log)
    table = []

    def row(figure, value, target, ok):
        nonlocal ok_all
        table.append((figure, value, target, "ok" if ok else ("MISSED" if ok is not None else "")))
        if ok is False:
            ok_all = False

    med = statistics.median
    for p in pages:
        for size in sizes:
            w, h, dpr = SIZES[size]
            name = "%s %s %dx%d@%g" % (p, size, w, h, dpr)
            ls = loads[(p, size)]
            cold = med(l["cold"]["first"] for l in ls)
            paint = med(l["cold"]["paint"] for l in ls)
            cached = med(l["cached"]["first"] for l in ls)
            sent = med(l["cold"]["sent"] for l in ls)
            row("%s, 4x CPU, Fast 4G: first frame, cold" % name, "%.0f ms" % cold, "<= 3000 ms", cold <= 3000)
            row("%s, 4x CPU, Fast 4G: first paint (the loading picture)" % name, "%.0f ms" % paint,
                "<= 300 ms", 0 < paint <= 300)
            row("%s, 4x CPU, Fast 4G: first frame, cached visit" % name, "%.0f ms" % cached, "<= 1500 ms",
                cached <= 1500)
            row("%s: download as sent (%s)" % (name, ls[0]["game"]), "%.2f MB" % (sent / MB), "<= 3.5 MB",
                sent <= 3.5 * MB)
            for cpu in cpus:
                rs = results.get((p, size, cpu))
                if not rs:
                    continue
                tag = "%s, %gx CPU (%s)" % (name, cpu, rs[0]["renderer"])
                limit = 100 if cpu >= 4 else 33
                first = med(r["worst_change_first"][0] for r in rs)
                later = med(r["worst_change_later"][0] for r in rs)
                where = max(rs, key=lambda r: r["worst_change_first"][0])["worst_change_first"][1]
                row("%s: worst frame at a screen change, first visits" % tag,
                    "%.1f ms (worst run: %s)" % (first, where), "<= %d ms" % limit, first <= limit)
                row("%s: worst frame at a screen change, later visits" % tag, "%.1f ms" % later,
                    "<= %d ms" % limit, later <= limit)
                row("%s: worst frame anywhere" % tag, "%.1f ms" % med(r["worst_any"][0] for r in rs), "-", None)
                row("%s: worst idle step" % tag, "%.1f ms" % med(r["worst_idle"] for r in rs), "-", None)
                for d in dishes:
                    vals = [r["dish_p99"][d] for r in rs if d in r["dish_p99"]]
                    if vals:
                        v = med(vals)
                        row("%s: frame p99 in %s" % (tag, d), "%.2f ms" % v, "<= 8 ms" if cpu >= 4 else "-",
                            v <= 8 if cpu >= 4 else None)
                row("%s: frame p99, later visits" % tag, "%.2f ms" % med(r["p99_later"] for r in rs), "-", None)
                js = med(r["memory"][0] for r in rs) / MB
                wasm = med(r["memory"][1] for r in rs) / MB
                peak = med(r["memory"][2] for r in rs) / MB
                row("%s: peak memory, JS heap + wasm" % tag, "%.0f MB (JS %.0f, wasm %.0f)" % (peak, js, wasm),
                    "<= 256 MB", peak <= 256)
    if loadavg:
        print("load average during the sessions: median %.1f (%.1f to %.1f)" % (med(loadavg), min(loadavg),
                                                                                max(loadavg)))
    return table, ok_all


def main():
    ap = argparse.ArgumentParser(description="The browser build's figures against their targets.")
    ap.add_argument("site", nargs="?", default=DEFAULT_SITE)
    ap.add_argument("--load", action="store_true")
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--sizes", default="phone,tablet")
    ap.add_argument("--cpu", default="1,4")
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--pages", default="isolated")
    ap.add_argument("--markdown")
    ap.add_argument("--keep")
    args = ap.parse_args()
    runs = max(1, int(os.environ.get("GK_BENCH_RUNS", "3")))
    print("load average: %s" % " ".join(open("/proc/loadavg").read().split()[:3]), flush=True)
    try:
        check(os.path.isfile(os.path.join(args.site, "index.html")), "no built site in %s (tools/web/build.sh)" % args.site)
        log = new_log()
        with served(args.site, (), log) as url:
            sent, first, again = visit(url, runs, log)
        os.unlink(log)
        ok = line("download, first visit, as sent", max(sent), "bytes", "< %s" % format(TARGET_BYTES, ","),
                  max(sent) < TARGET_BYTES)
        spread = lambda v: "  (%s)" % " ".join("%d" % x for x in v)  # noqa: E731
        ok &= line("first frame, first visit (median)", statistics.median(first), "ms",
                   "<= %d" % TARGET_FIRST_FRAME_MS, statistics.median(first) <= TARGET_FIRST_FRAME_MS, spread(first))
        ok &= line("first frame, visit after (median)", statistics.median(again), "ms",
                   "<= %d" % TARGET_FIRST_FRAME_MS, statistics.median(again) <= TARGET_FIRST_FRAME_MS, spread(again))
        table, ok = phone_class(args, ok)
    except Failure as e:
        print("browser bench: FAILED: %s" % e)
        return 2
    widths = [max(len(r[i]) for r in table) for i in range(3)] if table else [0, 0, 0]
    print("on a phone-class CPU:")
    for r in table:
        print("  %-*s  %-*s  %-*s  %s" % (widths[0], r[0], widths[1], r[1], widths[2], r[2], r[3]))
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write("| figure | measured | target | |\n|---|---|---|---|\n")
            for r in table:
                f.write("| %s | %s | %s | %s |\n" % r)
    print("browser bench: %s" % ("every target met" if ok else "a target MISSED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
