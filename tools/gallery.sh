#!/usr/bin/env bash
# Renders every screen state into a folder of PNGs, for review:
#   tools/gallery.sh [OUTDIR]        (default: build/gallery)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/build/gallery}"
bin="$root/build/default/gesture-kitchen"
[ -x "$bin" ] || (cd "$root" && cmake --preset default >/dev/null && cmake --build --preset default -j"$(nproc)" >/dev/null)
mkdir -p "$out"
shoot() {  # NAME, then script lines
  local name="$1"; shift
  printf '%s\n' "$@" "shot $out/$name.png" | "$bin" --headless --script - >/dev/null
  echo "$out/$name.png"
}
shoot title start "frames 2"
shoot main_menu "start menu" "frames 2"
shoot style "start choose_style" "frames 2"
shoot name_entry "start login" "frames 2"
shoot name_entry_dwell "start login" "frames 2" "moveto k24" "click" "moveto k25" "click" "moveto k21" "click" \
  "moveto btdone" "frames 45"
cooks=("start choose_char" "frames 2")
for c in 1 2 3; do
  shoot "cook_choice_$c" "${cooks[@]}" "frames 12"
  cooks+=("moveto bt_nextchar" "click" "frames 12")
done
shoot cook_choice_sliding "start choose_char" "frames 2" "moveto bt_nextchar" "click" "frames 3"
for f in 1 40 120 200 240 300 359; do
  shoot "intro_$f" "start introoo_12" "frames $((f - 1))"
done
pages=("start choose_menu_forone" "frames 2")
for p in 1 2 3 4 5; do
  shoot "dish_choice_page$p" "${pages[@]}" "frames 10"
  pages+=("moveto nextt" "click" "frames 10")
done
shoot dish_choice_sliding "start choose_menu_forone" "frames 2" "moveto nextt" "click" "frames 3"
shoot controls_lab "start controls_lab" "frames 2"
# Each dish with a demo: its first step, the demo half way, its result, and time running out.
for demo in "$root"/assets/demos/*.script; do
  dish="$(basename "$demo" .script)"
  half=$(( $(wc -l < "$demo") / 2 ))
  shoot "${dish}_start" "start $dish" "frames 2"
  mapfile -t first < <(head -n "$half" "$demo")
  shoot "${dish}_halfway" "${first[@]}"
  mapfile -t all < "$demo"
  shoot "${dish}_result" "${all[@]}" "frames 90"
  # the clock run down to its last count, whatever the dish's clock start
  shoot "${dish}_timeup" "start $dish" "frames 1" "set field timee 0" "wait 800" "frames 10"
  shoot "${dish}_lost" "start $dish" "frames 1" "set field timee 0" "wait 800" "frames 90"
done
