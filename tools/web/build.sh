#!/usr/bin/env bash
# Builds the browser version of the game into build/web/site (index.html, the game's
# WebAssembly, its packed assets, and brotli and gzip copies that tools/web/serve.py
# hands to browsers that take them). The game is built twice: game.js, on the page's one
# thread, and game-mt.js with WebAssembly threads, which the page loads where it is
# cross-origin isolated (docs/performance.md).
#
#   tools/web/build.sh            build (installs emscripten and builds the libraries once)
#   GK_WEB_CACHE=DIR              where the WebAssembly libraries are cached (single-threaded)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
"$root/tools/install-deps.sh" --web
jobs="${GK_JOBS:-$(nproc)}"
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
prefix="$(GK_JOBS="$jobs" "$root/tools/web/build-deps.sh")"  # progress on stderr, the prefix on stdout
mtprefix="$(GK_JOBS="$jobs" GK_WEB_THREADS=1 GK_WEB_CACHE= "$root/tools/web/build-deps.sh")"

# The assets (and the music, rendered and encoded by the synthesiser) come from the desktop build.
echo "== assets (desktop build)"
out="$root/build/web"
GK_JOBS="$jobs" "$root/tools/copy-assets.sh" "$out/assets-packed"

echo "== game (WebAssembly)"
emcmake cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" >/dev/null
cmake --build "$out" -j"$jobs" --target gesture-kitchen
echo "== game with threads (WebAssembly)"
emcmake cmake -S "$root" -B "$out-mt" -DCMAKE_BUILD_TYPE=Release -DGK_WEB_THREADS=ON \
  -DCMAKE_PREFIX_PATH="$mtprefix" -DCMAKE_FIND_ROOT_PATH="$mtprefix" >/dev/null
cmake --build "$out-mt" -j"$jobs" --target gesture-kitchen

site="$out/site"
rm -rf "$site"
mkdir -p "$site"
cp "$out/game.js" "$out/game.wasm" "$out-mt"/game-mt.{js,wasm,worker.js} \
  "$root"/tools/web/{index.html,bridge.js,turn-device.svg,icon.svg,manifest.webmanifest} "$site/"
# The asset folder as two downloads, unpacked into the game's file system at /assets:
# the sounds (half the bytes) come after the first frame (bridge.js).
# (Run in the site's folder: the packager names each package in its script by the path given.)
(cd "$site" && python3 /usr/share/emscripten/tools/file_packager.py assets.data \
  --preload "$out/assets-packed@/assets" --exclude '*/sounds/*' --js-output=assets.js >/dev/null)
(cd "$site" && python3 /usr/share/emscripten/tools/file_packager.py sounds.data \
  --preload "$out/assets-packed/sounds@/assets/sounds" --js-output=sounds.js >/dev/null)
# The offline copy: the service worker names this build by its files' hash and lists them.
files="$(cd "$site" && ls | sort)"
build_id="$(cd "$site" && cat $files | sha256sum | cut -c1-16)"
list="'./'$(for f in $files; do printf ", '%s'" "$f"; done)"
sed -e "s/@BUILD@/$build_id/" -e "s|@FILES@|$list|" "$root/tools/web/sw.js" > "$site/sw.js"
# Compressed copies, for browsers that take them: brotli (a fifth smaller than gzip:
# the threaded wasm 1.00 MB against 1.26), and gzip for the others, by zopfli (4%
# smaller than gzip -9's).
for f in "$site"/*; do
  zopfli --i5 "$f"
  brotli -q 11 -k -f "$f"
done

# What a page downloads: one of the two builds.
for build in game game-mt; do
  for kind in br gz; do
    total=0
    for f in "$site"/*."$kind"; do
      case "$(basename "$f")" in game*) [[ "$f" == "$site/$build".* ]] || continue;; esac
      total=$((total + $(stat -c %s "$f")))
    done
    printf 'download with %s: %s bytes as sent (%s)\n' "$build.js" "$total" "$kind"
  done
done
echo "built $site"
