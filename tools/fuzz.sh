#!/usr/bin/env bash
# Runs a libFuzzer harness for a while, or each in turn:
#   fuzz_assets  the asset library's JSON loader
#   fuzz_svg     the pictures' check and rasteriser (SDL_image's, instrumented)
#   fuzz_script  the headless runner over the whole game, the soak's rules after every line
#   fuzz_font    a font as the asset check opens it, every character drawn
#   fuzz_sound   a sound as the asset check opens it, decoded whole
#   fuzz_records the records file as the game reads it, and what it writes read back
#   tools/fuzz.sh HARNESS|all SECONDS [JOBS]
#   GK_FUZZ_CPU=1 tools/fuzz.sh HARNESS SECONDS   SECONDS of processor time, not of the clock
# Each corpus starts from the game's own files (pictures, clips, scripts,
# fonts, sounds). A crash is written to build/fuzz/crashes/; turn it into a
# row of the regression table of what it broke (tests/runtime_test.cpp for
# the asset check, tests/input_safety_test.cpp for scripts). GK_JOBS limits
# the build's parallel jobs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
all=(fuzz_assets fuzz_svg fuzz_script fuzz_font fuzz_sound fuzz_records)
usage="usage: tools/fuzz.sh ${all[*]// /|}|all SECONDS [JOBS]"
harness="${1:?$usage}"
seconds="${2:?$usage}"
jobs="${3:-1}"
if [ "$harness" = all ]; then
  for h in "${all[@]}"; do "$0" "$h" "$seconds" "$jobs"; done
  exit 0
fi
case " ${all[*]} " in *" $harness "*) ;; *) echo "$usage" >&2; exit 2 ;; esac
"$root/tools/install-deps.sh"
if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
if ! command -v clang++ >/dev/null; then
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends clang libclang-rt-dev
fi
cd "$root"
mkdir -p build/fuzz

# SDL_image's source, for an instrumented rasteriser: the browser build's copy
# of Debian's source package, or the package fetched here.
image_src=""
web_src="${GK_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/gesture-kitchen/web}/src/libsdl2-image"
if [ -f "$web_src/IMG_svg.c" ] && [ -f "$web_src/nanosvgrast.h" ]; then
  image_src="$web_src"
elif [ -f build/fuzz/src/libsdl2-image/IMG_svg.c ]; then
  image_src="$root/build/fuzz/src/libsdl2-image"
elif (mkdir -p build/fuzz/src/dl && cd build/fuzz/src/dl && apt-get source --download-only -qq libsdl2-image >/dev/null 2>&1); then
  mkdir -p build/fuzz/src/libsdl2-image
  tar -xf "$(ls build/fuzz/src/dl/*.orig.tar.* | grep -v '\.asc$' | head -1)" -C build/fuzz/src/libsdl2-image --strip-components=1
  image_src="$root/build/fuzz/src/libsdl2-image"
else
  echo "fuzz.sh: no SDL_image source (apt-get source libsdl2-image needs a deb-src line); the rasteriser runs uninstrumented" >&2
fi

(
  flock 9
  cmake --preset fuzz -DGK_FUZZ_SDL_IMAGE_SRC="$image_src" >/dev/null
  # The harnesses that load the game's library need its sounds too (the synthesiser renders them once).
  extra=()
  case "$harness" in fuzz_script|fuzz_sound) extra=(gk-sounds) ;; fuzz_records) extra=(gk-sounds gesture-kitchen) ;; esac
  cmake --build --preset fuzz -j"${GK_JOBS:-$(nproc)}" --target "$harness" gk-assets "${extra[@]}" >/dev/null
) 9>build/fuzz/.build.lock
corpus="build/fuzz/corpus/$harness"
mkdir -p "$corpus" build/fuzz/crashes
# Seed the corpus with the game's own files.
case "$harness" in
  fuzz_assets) for f in assets/clips/*.json; do printf '\001' | cat - "$f" > "$corpus/seed_$(basename "$f")"; done
               printf '\000' | cat - assets/library.json > "$corpus/seed_library.json" ;;
  fuzz_svg) mapfile -t svgs < <(find assets/art -name '*.svg' | sort)
            for f in "${svgs[@]:0:200}"; do cp "$f" "$corpus/seed_${f//\//_}"; done ;;
  fuzz_script) for f in assets/demos/*.script tests/fixtures/*.script; do
                 head -c 4096 "$f" > "$corpus/seed_${f//\//_}"
               done ;;
  fuzz_font) for f in build/fuzz/assets/fonts/*.ttf; do cp "$f" "$corpus/seed_$(basename "$f")"; done ;;
  fuzz_sound) for f in build/fuzz/assets/sounds/*.wav; do cp "$f" "$corpus/seed_$(basename "$f")"; done
              # A track's head: its headers and its first pages of sound.
              for f in build/fuzz/assets/sounds/*.ogg; do head -c 16384 "$f" > "$corpus/seed_$(basename "$f")"; done ;;
  fuzz_records) # The records the game writes as its demos play.
                for d in game_takrai game_matoom funstuff_random; do
                  rm -rf "build/fuzz/records-$d" && mkdir -p "build/fuzz/records-$d"
                  ASAN_OPTIONS=detect_leaks=0 build/fuzz/gesture-kitchen --headless --script "assets/demos/$d.script" \
                    --assets build/fuzz/assets --profile-dir "build/fuzz/records-$d" >/dev/null
                  cp "build/fuzz/records-$d/records.json" "$corpus/seed_$d.json"
                done ;;
esac
# Each worker writes its log (fuzz-N.log) into the harness's own folder.
rm -rf "build/fuzz/run/$harness"
mkdir -p "build/fuzz/run/$harness"
cd "build/fuzz/run/$harness"
export GK_FUZZ_ASSETS="$root/build/fuzz/assets"
export ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/tools/fuzz/lsan.supp"
args=("$root/$corpus" -max_len=262144 -artifact_prefix="$root/build/fuzz/crashes/" -print_final_stats=1)
if [ -n "${GK_FUZZ_CPU:-}" ] && [ "$jobs" = 1 ]; then
  # SECONDS of the harness's own processor time, however busy the machine:
  # it is stopped (and prints its figures) once it has had them.
  "$root/build/fuzz/tools/fuzz/$harness" "${args[@]}" 2> fuzz.log &
  pid=$!
  tick="$(getconf CLK_TCK)"
  while kill -0 "$pid" 2>/dev/null; do
    used="$(awk -v t="$tick" '{print int(($14 + $15) / t)}' "/proc/$pid/stat" 2>/dev/null || echo 0)"
    if [ "${used:-0}" -ge "$seconds" ]; then kill -INT "$pid"; break; fi
    sleep 5
  done
  wait "$pid" || true
  echo "processor time: $used s" >> fuzz.log
elif [ "$jobs" = 1 ]; then
  "$root/build/fuzz/tools/fuzz/$harness" "${args[@]}" -max_total_time="$seconds" 2> fuzz.log || true
else
  "$root/build/fuzz/tools/fuzz/$harness" "${args[@]}" -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" \
    2> fuzz.log || true
fi
# The executions, coverage and crashes, all workers together.
total=0
for f in fuzz.log fuzz-*.log; do
  [ -f "$f" ] || continue
  n="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$f" | tail -n 1 | grep -o '[0-9]*$' || true)"
  total=$((total + ${n:-0}))
done
cov="$(cat fuzz.log fuzz-*.log 2>/dev/null | grep -o 'cov: [0-9]*' | tail -n 1 | grep -o '[0-9]*$' || true)"
crashes="$(cat fuzz.log fuzz-*.log 2>/dev/null | grep -c 'Test unit written to' || true)"
cpu="$(grep -o 'processor time: [0-9]* s' fuzz.log | grep -o '[0-9]*' || true)"
echo "$harness: $total executions in ${seconds} s x $jobs workers${cpu:+ ($cpu s of processor time)}, ${cov:-?} edges covered, $crashes crash files written to build/fuzz/crashes"
