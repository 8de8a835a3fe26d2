#!/usr/bin/env bash
# The windowed game starts and draws under a virtual display, plays a demo's
# input, records the session, and the recording replays headless to the
# same screen and to the same state after every frame; then the same for a
# dish played by its demo.
set -euo pipefail
bin="$1"
demo="$2"
command -v xvfb-run >/dev/null || { echo "xvfb-run not installed; skipping"; exit 77; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
# The sanitizer build checks for leaks here too (the display libraries' own in
# tools/lsan-window.supp); the GL driver stays loaded to the end so that what
# it keeps is still its own, not memory of a library gone. The library list is
# read whole before it is searched: `ldd | grep -q` under pipefail failed now
# and then on a busy machine (grep left at the first match and ldd, cut off
# mid-write, failed the pipe), and the game ran without the driver kept.
game=("$bin")
libs="$(ldd "$bin")"
if [[ "$libs" == *libasan* ]]; then
  dris=(/usr/lib/*/dri/swrast_dri.so)
  [ -e "${dris[0]}" ] && game=(env LD_PRELOAD="${dris[0]}" ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" "$bin")
fi
SDL_AUDIODRIVER=dummy xvfb-run -a "${game[@]}" --demo "$demo" --record "$out/session.script" --trace "$out/live.trace" \
  --seed 5 --frames 90
grep -q '^seed 5$' "$out/session.script"
grep -q '^moveto btmain$' "$out/session.script"
echo "print child menu frame" >> "$out/session.script"
replay="$("$bin" --headless --script "$out/session.script" --trace "$out/replay.trace")"
echo "replay: $replay"
[ "$replay" = "$(printf 'screen choose_menu_forone 1\nmenu.frame 2')" ]
cmp "$out/live.trace" "$out/replay.trace"
echo "front screens: $(wc -l < "$out/live.trace") frames traced alike"

# A dish, recorded live from its demo, replays to an identical trace.
SDL_AUDIODRIVER=dummy xvfb-run -a "${game[@]}" --demo game_takrai --record "$out/dish.script" --trace "$out/dish_live.trace" \
  --seed 9 --frames 240
"$bin" --headless --script "$out/dish.script" --trace "$out/dish_replay.trace" >/dev/null
grep -q 'screen game_takrai' "$out/dish_live.trace"
cmp "$out/dish_live.trace" "$out/dish_replay.trace"
echo "dish: $(wc -l < "$out/dish_live.trace") frames traced alike"
