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
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/tools/fuzz/lsan.supp" \
  "build/fuzz/tools/fuzz/$harness" "$corpus" -max_total_time="$seconds" \
  -jobs="$jobs" -workers="$jobs" -artifact_prefix=build/fuzz/crashes/ -print_final_stats=1
