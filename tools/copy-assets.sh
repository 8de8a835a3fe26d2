#!/usr/bin/env bash
# Copies the desktop build's asset folder (build/default/assets, built first) to DEST,
# as a package ships it: without the build system's own files that share the folder.
#   tools/copy-assets.sh DEST
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="${1:?usage: tools/copy-assets.sh DEST}"
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default -j"${GK_JOBS:-$(nproc)}" --target gk-assets gk-sounds >/dev/null
rm -rf "$dest"
mkdir -p "$(dirname "$dest")"
cp -r "$root/build/default/assets" "$dest"
rm -rf "$dest/CMakeFiles" "$dest/Makefile" "$dest/cmake_install.cmake" "$dest/CTestTestfile.cmake"
