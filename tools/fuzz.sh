#!/usr/bin/env bash
# Runs a libFuzzer harness for a while: fuzz_assets (the asset library's
# JSON loader) or fuzz_svg (the pictures' check and rasteriser).
#   tools/fuzz.sh HARNESS SECONDS [JOBS]
# A crash is written to build/fuzz/crashes/; turn it into a row of the
# asset-check regression table (tests/runtime_test.cpp).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
harness="${1:?usage: tools/fuzz.sh fuzz_assets|fuzz_svg SECONDS [JOBS]}"
seconds="${2:?usage: tools/fuzz.sh fuzz_assets|fuzz_svg SECONDS [JOBS]}"
jobs="${3:-1}"
"$root/tools/install-deps.sh"
if ! command -v clang++ >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends clang libclang-rt-dev
fi
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" --target "$harness" >/dev/null
corpus="build/fuzz/corpus/$harness"
mkdir -p "$corpus" build/fuzz/crashes
# Seed the corpus with the game's own files.
case "$harness" in
  fuzz_assets) for f in assets/clips/*.json; do printf '\001' | cat - "$f" > "$corpus/seed_$(basename "$f")"; done
               printf '\000' | cat - assets/library.json > "$corpus/seed_library.json" ;;
  fuzz_svg) mapfile -t svgs < <(find assets/art -name '*.svg' | sort)
            for f in "${svgs[@]:0:200}"; do cp "$f" "$corpus/seed_${f//\//_}"; done ;;
esac
# Each worker writes its log (fuzz-N.log) into the harness's own folder.
mkdir -p "build/fuzz/run/$harness"
cd "build/fuzz/run/$harness"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/tools/fuzz/lsan.supp" \
  "$root/build/fuzz/tools/fuzz/$harness" "$root/$corpus" -max_total_time="$seconds" \
  -jobs="$jobs" -workers="$jobs" -artifact_prefix="$root/build/fuzz/crashes/" -print_final_stats=1
# The executions and crashes, all workers together.
total=0
for f in fuzz-*.log; do
  [ -f "$f" ] || continue
  n="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$f" | tail -n 1 | grep -o '[0-9]*$' || true)"
  total=$((total + ${n:-0}))
done
[ -f fuzz.log ] && n="$(grep -o 'stat::number_of_executed_units: [0-9]*' fuzz.log | tail -n 1 | grep -o '[0-9]*$' || true)" \
  && total=$((total + ${n:-0}))
crashes="$(find "$root/build/fuzz/crashes" -type f | wc -l)"
echo "$harness: $total executions in ${seconds} s x $jobs workers, $crashes crash files in build/fuzz/crashes"
