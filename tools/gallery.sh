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
# Versus: the setup page both ways, the lead-in, both contests under way and the result.
shoot versus_setup "start vsMode" "frames 2"
shoot versus_setup_boiling "start vsMode" "frames 2" "moveto btnext1" "click" "frames 3"
shoot versus_leadin "start vsMode" "frames 2" "moveto btstart" "click" "frames 20"
vs_chop=("start vsMode" "frames 2" "moveto btstart" "click" "frames 51")
for i in 1 2 3 4; do vs_chop+=("touch begin 1 300 296" "touch move 1 300 500" "touch end 1 300 500"); done
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do vs_chop+=("touch begin 2 940 296" "touch move 2 940 500" "touch end 2 940 500"); done
shoot versus_chopping "${vs_chop[@]}" "touch begin 1 200 300" "frames 2"
shoot versus_boiling "start vsMode" "frames 2" "moveto btnext1" "click" "moveto btstart" "click" "frames 51" "keydown 83" "frames 84"
vs_win=("start vsMode" "frames 2" "set field numvar 1" "moveto btstart" "click" "frames 51")
for i in 1 2 3 4 5 6 7 8 9 10; do vs_win+=("touch begin 2 940 296" "touch move 2 940 500" "touch end 2 940 500"); done
shoot versus_result "${vs_win[@]}" "frames 2"
# Fun stuff: a slot standing open, and an item in hand over the plate.
shoot funstuff_open "start funstuff_random" "frames 2" "moveto funblock2" "click" "frames 12"
shoot funstuff_hand "start funstuff_random" "frames 2" "moveto funblock3" "click" "frames 12" \
  "moveto funblock3.op2" "click" "move 600 330" "frames 2"
# Each dish with a demo: its first step, the demo half way, its result, and time running out.
for demo in "$root"/assets/demos/game_*.script; do
  dish="$(basename "$demo" .script)"
  half=$(( $(wc -l < "$demo") / 2 ))
  shoot "${dish}_start" "start $dish" "frames 2"
  mapfile -t first < <(head -n "$half" "$demo")
  shoot "${dish}_halfway" "${first[@]}"
  mapfile -t all < "$demo"
  shoot "${dish}_result" "${all[@]}" "frames 90"
  # the clock runs out on its next tick, whatever the dish's clock start
  shoot "${dish}_timeup" "start $dish" "frames 1" "set field timee 0" "wait 800" "frames 10"
  shoot "${dish}_lost" "start $dish" "frames 1" "set field timee 0" "wait 800" "frames 90"
done
# What answers the player: the slicing lines lit part way and the counter,
# the pot's lines lit round a circle, the dwell ring filling, the clock's
# last seconds, and the same in the controls lab.
shoot feel_slice_lit "start game_takrai" "frames 20" "move 568 280" "frames 2" "move 568 360" "frames 1" \
  "move 568 440" "frames 1" "move 568 510" "frames 2" "move 568 280" "frames 2" "move 568 360" "frames 2"
stir=("start game_matoom" "frames 12")
for a in 0 30 60 90 120 150 180 210 240 270 300 330 360 30 60 90 120 150; do
  stir+=("move $(awk "BEGIN{printf \"%.1f\", 606 + 98 * sin($a * 3.14159265 / 180)}") $(awk "BEGIN{printf \"%.1f\", 330 - 98 * cos($a * 3.14159265 / 180)}")" "frames 1")
done
shoot feel_stir_lit "${stir[@]}"
shoot feel_heat_ring "start controls_lab" "frames 2" "move 1100 620" "down" "frames 66"
shoot feel_clock_warn "start game_takrai" "frames 1" "set field timee 9" "wait 800" "frames 2"
shoot feel_timeup_banner "start game_tomyum" "frames 1" "set field timee 0" "wait 800" "frames 12"
# How the game answers: a pressed button and card, the menu keys' highlight,
# a paused dish (by Escape, and its card's highlight) and a result that leads on.
shoot pressed_button "start menu" "frames 2" "moveto btfun" "down" "frames 3"
shoot pressed_card "start choose_menu_forone" "frames 2" "moveto hit2" "down" "frames 3"
shoot fade_in "start menu" "frames 2" "moveto btmain" "click" "frames 1"
shoot menu_keys_title "start menu_first" "wait 700" "key 9" "frames 1"
shoot menu_keys_menu "start menu" "frames 2" "key 9" "key 39" "frames 1"
shoot menu_keys_dish_choice "start choose_menu_forone" "frames 2" "key 9" "key 9" "frames 1"
shoot menu_keys_name_entry "start login" "frames 2" "key 9" "key 9" "key 40" "frames 1"
shoot menu_keys_versus "start vsMode" "frames 2" "key 9" "key 9" "frames 1"
shoot paused "start game_takrai" "frames 30" "key 27" "frames 2"
shoot paused_keys "start game_takrai" "frames 30" "key 27" "key 9" "key 9" "frames 2"
mapfile -t takrai < "$root/assets/demos/game_takrai.script"
shoot result_leads_on "${takrai[@]}" "frames 90" "key 9" "key 9" "frames 1"
