#!/usr/bin/env bash
# The long soak: random play over every screen under AddressSanitizer and
# UndefinedBehaviorSanitizer. Prints the events survived, the screens
# visited and the handlers leaked; a failing seed is saved as a replay
# script (replay: gesture-kitchen --headless --script FILE).
#   tools/soak.sh [EVENTS] [SEEDS]      e.g. tools/soak.sh 1000000 1-200
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
events="${1:-1000000}"
seeds="${2:-1-100}"
"$root/tools/install-deps.sh"
cd "$root"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j"$(nproc)" --target gk-soak gk-assets >/dev/null
mkdir -p build/soak
ASAN_OPTIONS=detect_leaks=1 build/sanitize/tools/soak/gk-soak --events "$events" --seeds "$seeds" \
  --assets build/sanitize/assets --save build/soak
