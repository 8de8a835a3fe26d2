#!/usr/bin/env bash
# Builds and runs the benchmark: the game in a real window (Xvfb) beside a
# minimal SDL program, at three sizes and two renderers; prints every figure
# beside its target (docs/performance.md). Options go to gk-bench
# (--quick, --sizes WxH,..., --renderers default,software, --markdown FILE).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/install-deps.sh" --test  # Xvfb and xauth too
(cd "$root" && cmake --preset default >/dev/null && cmake --build --preset default -j"$(nproc)" >/dev/null)
exec "$root/build/default/gk-bench" "$@"
