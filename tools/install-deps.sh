#!/usr/bin/env bash
# Installs the Debian 12 packages the game needs to build, play and test,
# skipping what is already there. Uses sudo when not run as root.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev libsdl2-image-dev
  nlohmann-json3-dev libgtest-dev googletest libbenchmark-dev
  fonts-tlwg-loma-ttf libvorbis-dev
)
# --web: the browser build (emscripten; Python runs its packager and the local server;
# zopfli and brotli write the compressed copies the server hands out).
# --test: everything the tests use, the browser build and a headless browser included.
case "${1:-}" in
  --web) packages+=(emscripten python3 zopfli brotli) ;;
  --test) packages+=(xvfb xauth openbox emscripten python3 zopfli brotli chromium) ;;
esac
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
