#!/usr/bin/env python3
"""The browser build's figures against their targets, in headless chromium:

- download: the bytes a first visit is sent (every file, compressed as served);
- first frame: from the start of loading the page to the game's first frame, on a
  first visit (a fresh browser profile) and on a visit after it (the browser's cache).

    tools/web/bench.py [SITE]       (default: build/web/site)
    GK_BENCH_RUNS=N                 starts timed of each kind (default 3; the median counts)

Prints one line per figure with its target; exits 1 when a figure misses its target.
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import DEFAULT_SITE, Failure, Page, browser, check, served  # noqa: E402

TARGET_BYTES = 8_000_000
TARGET_FIRST_FRAME_MS = 1500

SENT = ("(performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'))"
        ".reduce((n, e) => n + (e.transferSize || 0), 0))")
FIRST_FRAME = "window.firstFrameAt - performance.getEntriesByType('navigation')[0].startTime"


def visit(url, runs):
    """Fresh-profile first visits and the visits after them: (bytes sent, first-frame ms) lists."""
    sent, first, again = [], [], []
    for _ in range(runs):
        with browser() as b:
            page = Page(b)
            page.open(url, 915, 412, 2.6)
            sent.append(page.eval(SENT))
            first.append(page.eval(FIRST_FRAME))
            page.open(url, 915, 412, 2.6)
            again.append(page.eval(FIRST_FRAME))
    return sent, first, again


def line(name, value, unit, target, ok, spread=""):
    print("%-44s %10s %-5s target %s  %s%s" % (name, format(round(value), ","), unit, target,
                                               "ok" if ok else "MISSED", spread), flush=True)
    return ok


def main():
    site = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_SITE
    runs = max(1, int(os.environ.get("GK_BENCH_RUNS", "3")))
    try:
        check(os.path.isfile(os.path.join(site, "index.html")), "no built site in %s (tools/web/build.sh)" % site)
        with served(site) as url:
            sent, first, again = visit(url, runs)
    except Failure as e:
        print("browser bench: FAILED: %s" % e)
        return 2
    ok = line("download, first visit, as sent", max(sent), "bytes", "< %s" % format(TARGET_BYTES, ","),
              max(sent) < TARGET_BYTES)
    spread = lambda v: "  (%s)" % " ".join("%d" % x for x in v)  # noqa: E731
    ok &= line("first frame, first visit (median)", statistics.median(first), "ms", "<= %d" % TARGET_FIRST_FRAME_MS,
               statistics.median(first) <= TARGET_FIRST_FRAME_MS, spread(first))
    ok &= line("first frame, visit after (median)", statistics.median(again), "ms", "<= %d" % TARGET_FIRST_FRAME_MS,
               statistics.median(again) <= TARGET_FIRST_FRAME_MS, spread(again))
    print("browser bench: %s" % ("every target met" if ok else "a target MISSED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
