#!/usr/bin/env bash
# The windowed game starts and draws under a virtual display, plays a demo's
# input, records the session, and the recording replays headless to the
# same screen.
set -euo pipefail
bin="$1"
demo="$2"
command -v xvfb-run >/dev/null || { echo "xvfb-run not installed; skipping"; exit 77; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
SDL_AUDIODRIVER=dummy xvfb-run -a "$bin" --demo "$demo" --record "$out/session.script" --seed 5 --frames 90
grep -q '^seed 5$' "$out/session.script"
grep -q '^moveto btmain$' "$out/session.script"
echo "print child menu frame" >> "$out/session.script"
replay="$("$bin" --headless --script "$out/session.script")"
echo "replay: $replay"
[ "$replay" = "$(printf 'screen choose_menu_forone 1\nmenu.frame 2')" ]
