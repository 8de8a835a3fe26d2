#!/usr/bin/env bash
# The long soak: random play over every screen under AddressSanitizer and
# UndefinedBehaviorSanitizer. Prints the events survived, the screens
# visited and the handlers leaked; a failing seed is saved as a replay
# script (replay: gesture-kitchen --headless --script FILE).
#   tools/soak.sh [EVENTS] [SEEDS]      e.g. tools/soak.sh 1000000 1-200
# Several soaks may run at once in one clone: the build is taken in turns and
# each soak plays from its own copy of the asset library. GK_JOBS limits the
# build's parallel jobs (default: every core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
events="${1:-1000000}"
seeds="${2:-1-100}"
jobs="${GK_JOBS:-$(nproc)}"
"$root/tools/install-deps.sh"
cd "$root"
mkdir -p build/soak
own="$(mktemp -d "${TMPDIR:-/tmp}/gk-soak.XXXXXX")"
trap 'rm -rf "$own"' EXIT
(
  flock 9
  cmake --preset sanitize >/dev/null
  cmake --build --preset sanitize -j"$jobs" --target gk-soak gk-assets >/dev/null
  cp -r build/sanitize/assets "$own/assets"
  cp build/sanitize/tools/soak/gk-soak "$own/gk-soak"
) 9>build/soak/.build.lock
ASAN_OPTIONS=detect_leaks=1 "$own/gk-soak" --events "$events" --seeds "$seeds" --assets "$own/assets" --save build/soak
