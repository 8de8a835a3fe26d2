#!/usr/bin/env python3
"""Where the page's time goes while a screen plays: the page's thread sampled by
Chromium's profiler (DevTools' Profiler domain) in headless chromium, at a phone's or a
tablet's screen and a slowed CPU, while the game plays a screen's demo.

    tools/web/profile.py [SITE]          (default: build/web/site)
      --demo NAME                        the screen and its demo (default game_takrai)
      --size phone|tablet                the screen (bench.py's shapes; default phone)
      --cpu N                            CPU slow-down (default 4)
      --after N                          game frames played before sampling starts (default 90)
      --seconds S                        how long to sample (default 8)
      --plain                            the page without cross-origin isolation (the single-threaded build)
      --top N                            rows of each table (default 30)
      --save FILE                        also write the profile (.cpuprofile, for DevTools)
      --log FILE                         also write the game's frame log

Prints the frame steps measured while sampling (from the game's frame log: tick, draw,
present), then the functions by their own time and by their time with what they call.
WebAssembly functions have names only in a build linked with --profiling-funcs.
"""
import argparse
import collections
import json
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import DEFAULT_SITE, Failure, served  # noqa: E402
from bench import SIZES, open_page, percentile, read_frames  # noqa: E402


def frame_count(page):
    # "time MS frame N"
    return int(page.eval("(function(){ var m = /frame (\\d+)/.exec(command('print time')); "
                         "return m ? +m[1] : 0; })()") or 0)


def where_time_goes(profile, top):
    nodes = {n["id"]: n for n in profile["nodes"]}
    parent = {}
    for n in profile["nodes"]:
        for c in n.get("children", []):
            parent[c] = n["id"]

    def name(n):
        f = n["callFrame"]
        fn = f["functionName"] or "(anonymous)"
        url = os.path.basename(f.get("url", ""))
        return "%s [%s]" % (fn, url) if url else fn

    self_us = collections.Counter()
    total_us = collections.Counter()
    deltas = profile.get("timeDeltas", [])
    samples = profile.get("samples", [])
    # A sample's time is the gap to the next one.
    for i, s in enumerate(samples):
        dt = deltas[i + 1] if i + 1 < len(deltas) else 0
        n = nodes[s]
        self_us[name(n)] += dt
        seen = set()
        at = s
        while at is not None:
            nm = name(nodes[at])
            if nm not in seen:
                total_us[nm] += dt
                seen.add(nm)
            at = parent.get(at)
    whole = sum(self_us.values()) or 1
    busy = whole - self_us.get("(idle)", 0)
    print("sampled %.0f ms, %.0f ms of it busy (not idle)" % (whole / 1000, busy / 1000))
    print("\nby own time (%% of busy):")
    for nm, us in self_us.most_common(top):
        if nm == "(idle)":
            continue
        print("  %6.1f%%  %8.1f ms  %s" % (100 * us / busy, us / 1000, nm))
    print("\nwith what they call (%% of busy):")
    for nm, us in total_us.most_common(top + 3):
        if nm in ("(root)", "(idle)"):
            continue
        print("  %6.1f%%  %8.1f ms  %s" % (100 * us / busy, us / 1000, nm))


def main():
    ap = argparse.ArgumentParser(description="Where the page's time goes while a screen plays.")
    ap.add_argument("site", nargs="?", default=DEFAULT_SITE)
    ap.add_argument("--demo", default="game_takrai")
    ap.add_argument("--size", default="phone", choices=sorted(SIZES))
    ap.add_argument("--cpu", type=float, default=4)
    ap.add_argument("--after", type=int, default=90)
    ap.add_argument("--seconds", type=float, default=8)
    ap.add_argument("--plain", action="store_true")
    ap.add_argument("--top", type=int, default=30)
    ap.add_argument("--save")
    ap.add_argument("--log")
    args = ap.parse_args()
    print("load average: %s" % " ".join(open("/proc/loadavg").read().split()[:3]), flush=True)
    profile_dir = tempfile.mkdtemp(prefix="gk-profile-")
    try:
        with served(args.site, ["--no-isolation"] if args.plain else ["--threads"]) as url:
            browser, page = open_page(profile_dir, args.size, args.cpu)
            try:
                # The game quits a little after the sampling, and its frame log is then written whole.
                quit_at = args.after + int(30 * (args.seconds + 30))
                bench = {"args": ["--seed", "1", "--demo", args.demo, "--frame-log", "/frames.log",
                                  "--frames", str(quit_at)]}
                page.call("Page.addScriptToEvaluateOnNewDocument",
                          {"source": "window.gkBench = %s;" % json.dumps(bench)})
                page.call("Page.navigate", {"url": url})
                page.until("!!window.firstFrameAt", "the first frame", 180)
                end = time.time() + 300
                while frame_count(page) < args.after:
                    if time.time() > end:
                        raise Failure("the game did not reach frame %d" % args.after)
                    time.sleep(0.2)
                page.call("Profiler.enable")
                page.call("Profiler.setSamplingInterval", {"interval": 200})
                first = frame_count(page)
                page.call("Profiler.start")
                time.sleep(args.seconds)
                profile = page.call("Profiler.stop")["profile"]
                last = frame_count(page)
                game = page.eval("window.gkGame || 'game'")
                page.until("!!window.quitAt", "the game's end at frame %d" % quit_at, 300)
                log = page.eval("Module.FS.readFile('/frames.log', {encoding: 'utf8'})")
            finally:
                browser.close()
    finally:
        shutil.rmtree(profile_dir, ignore_errors=True)
    rows = [r for r in read_frames(log) if first <= r[0] <= last]
    ms = [r[1] for r in rows]
    split = [l.split() for l in log.splitlines() if l.strip() and not l.startswith("#")]
    split = [c for c in split if first <= int(c[1]) <= last]
    print("%s.js, %s, %gx CPU, %s: game frames %d to %d, %d presented" % (
        game, args.size, args.cpu, args.demo, first, last, len(rows)))
    if ms:
        print("frame step (tick + draw + present): p50 %.2f ms, p90 %.2f, p99 %.2f, worst %.2f" % (
            percentile(ms, 50), percentile(ms, 90), percentile(ms, 99), max(ms)))
        for col, what in ((3, "tick"), (4, "draw"), (5, "present")):
            v = [float(c[col]) / 1000 for c in split]
            print("  %-8s p50 %.2f ms, p90 %.2f, p99 %.2f" % (what, percentile(v, 50), percentile(v, 90),
                                                              percentile(v, 99)))
        made = sum(1 for c in split if int(c[6]) > 0 or int(c[13]) > 0)
        print("  frames that made pictures or labels: %d of %d" % (made, len(split)))
    if args.log:
        with open(args.log, "w") as f:
            f.write(log)
    if args.save:
        with open(args.save, "w") as f:
            json.dump(profile, f)
    where_time_goes(profile, args.top)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("profile: FAILED: %s" % e)
        sys.exit(2)
