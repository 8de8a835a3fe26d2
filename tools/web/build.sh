#!/usr/bin/env bash
# Builds the browser version of the game into build/web/site (index.html, the game's
# WebAssembly, its packed assets, and gzip copies that tools/web/serve.py hands to
# browsers that take them).
#
#   tools/web/build.sh            build (installs emscripten and builds the libraries once)
#   GK_WEB_CACHE=DIR              where the WebAssembly libraries are cached
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
"$root/tools/install-deps.sh" --web
jobs="${GK_JOBS:-$(nproc)}"
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
prefix="$(GK_JOBS="$jobs" "$root/tools/web/build-deps.sh")"  # progress on stderr, the prefix on stdout

# The assets (and the music, rendered and encoded by the synthesiser) come from the desktop build.
echo "== assets (desktop build)"
out="$root/build/web"
GK_JOBS="$jobs" "$root/tools/copy-assets.sh" "$out/assets-packed"

echo "== game (WebAssembly)"
emcmake cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" >/dev/null
cmake --build "$out" -j"$jobs" --target gesture-kitchen

site="$out/site"
rm -rf "$site"
mkdir -p "$site"
cp "$out/game.js" "$out/game.wasm" "$root"/tools/web/{index.html,bridge.js,turn-device.svg} "$site/"
# The asset folder as one download, unpacked into the game's file system at /assets.
python3 /usr/share/emscripten/tools/file_packager.py "$site/assets.data" \
  --preload "$out/assets-packed@/assets" --js-output="$site/assets.js" >/dev/null
for f in "$site"/*; do gzip -9 -k -n "$f"; done

total=0
for f in "$site"/*.gz; do total=$((total + $(stat -c %s "$f"))); done
echo "built $site"
printf 'download: %s bytes as sent compressed (%s uncompressed)\n' "$total" \
  "$(cat "$site"/index.html "$site"/*.js "$site"/*.wasm "$site"/*.data | wc -c)"
