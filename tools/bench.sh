#!/usr/bin/env bash
# Builds and runs the frame-cost benchmark; prints every figure beside its target.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/install-deps.sh"
(cd "$root" && cmake --preset default >/dev/null && cmake --build --preset default -j"$(nproc)" >/dev/null)
exec "$root/build/default/gk-bench" "$@"
