#!/usr/bin/env bash
# Builds the libraries the browser build links (SDL2, FreeType, HarfBuzz,
# SDL2_ttf, SDL2_image, SDL2_mixer) to static WebAssembly from Debian's source
# packages, once, into a cache outside the work tree. Emscripten's own ports
# download from the internet; these come from the same Debian archive as the
# rest of the machine.
#
#   tools/web/build-deps.sh            build what is missing (progress on stderr), print the prefix
#   GK_WEB_CACHE=DIR                   cache folder (default ~/.cache/gesture-kitchen/web)
#   GK_JOBS=N                          build jobs (default: the number of cores)
#   GK_WEB_THREADS=1                   the libraries of the threaded build (compiled with
#                                      -pthread), in a cache of their own (default ~/.cache/gesture-kitchen/web-threads)
#
# Each library is built into the prefix and then marked done; a library whose
# mark is missing (a fresh cache, an interrupted build) is built again from a
# clean folder. The mark carries the recipe's version, so a changed recipe
# rebuilds.
set -euo pipefail
shopt -s inherit_errexit
recipe=3
if [ "${GK_WEB_THREADS:-0}" = 1 ]; then
  # A threaded program's objects all share one memory: every library is built for it.
  cache="${GK_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/gesture-kitchen/web-threads}"
  export CFLAGS="${CFLAGS:+$CFLAGS }-pthread" CXXFLAGS="${CXXFLAGS:+$CXXFLAGS }-pthread" \
    LDFLAGS="${LDFLAGS:+$LDFLAGS }-pthread"
else
  cache="${GK_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/gesture-kitchen/web}"
fi
jobs="${GK_JOBS:-$(nproc)}"
prefix="$cache/prefix"
src="$cache/src"
work="$cache/build"
mkdir -p "$prefix" "$src" "$work"
# Debian's emscripten finds its JavaScript modules (acorn) here whatever node is first on PATH.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi

# apt-get source needs a deb-src line for the archive the machine installs from.
ensure_deb_src() {
  if apt-get source --download-only --print-uris libsdl2 >/dev/null 2>&1 &&
     [ -n "$(apt-get source --download-only --print-uris libsdl2 2>/dev/null | grep -F .dsc)" ]; then
    return
  fi
  local list=/etc/apt/sources.list.d/gesture-kitchen-sources.sources
  echo "Adding Debian source packages to apt ($list)" >&2
  local suite
  suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$suite" | "${as_root[@]}" tee "$list" >/dev/null
  "${as_root[@]}" apt-get update -qq >&2
}

# Unpacks a source package's upstream tarball into $src/NAME and prints that folder.
fetch() {
  local pkg="$1" dir="$src/$1"
  if [ ! -f "$dir/.unpacked" ]; then
    ensure_deb_src
    rm -rf "$dir" "$src/dl-$pkg"
    mkdir -p "$src/dl-$pkg"
    if ! (cd "$src/dl-$pkg" && apt-get source --download-only -qq "$pkg" >/dev/null 2>"$src/dl-$pkg.log"); then
      cat "$src/dl-$pkg.log" >&2
      echo "build-deps.sh: cannot fetch Debian's source package $pkg" >&2
      exit 1
    fi
    local tarball
    tarball="$(ls "$src/dl-$pkg"/*.orig.tar.* | grep -v '\.asc$' | head -1)"
    mkdir -p "$dir"
    tar -xf "$tarball" -C "$dir" --strip-components=1
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# build NAME PACKAGE [cmake options...]
build() {
  local name="$1" pkg="$2"
  shift 2
  local mark="$prefix/.done-$name"
  if [ -f "$mark" ] && [ "$(cat "$mark")" = "$recipe" ]; then return; fi
  local dir
  dir="$(fetch "$pkg")"
  echo "== building $name for WebAssembly" >&2
  rm -rf "$work/$name"
  local start=$SECONDS
  emcmake cmake -S "$dir" -B "$work/$name" -Wno-dev \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF \
    "$@" >"$work/$name.configure.log" 2>&1 || { tail -40 "$work/$name.configure.log" >&2; exit 1; }
  cmake --build "$work/$name" -j"$jobs" >"$work/$name.build.log" 2>&1 || { tail -40 "$work/$name.build.log" >&2; exit 1; }
  cmake --install "$work/$name" >/dev/null
  rm -rf "$work/$name"
  echo "$recipe" >"$mark"
  echo "   $name done in $((SECONDS - start)) s" >&2
}

build sdl2 libsdl2 \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON
build freetype freetype \
  -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
build harfbuzz harfbuzz \
  -DHB_HAVE_FREETYPE=ON -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF -DHB_HAVE_GOBJECT=OFF \
  -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF -DHB_BUILD_TESTS=OFF
build sdl2_ttf libsdl2-ttf \
  -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=ON -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_INSTALL=ON
build sdl2_image libsdl2-image \
  -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
  -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_SVG=ON \
  -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
  -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF \
  -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
build sdl2_mixer libsdl2-mixer \
  -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
  -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
  -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_WAVE=ON
# nlohmann-json is header-only: Debian's headers and CMake files, beside the libraries,
# so the cross build finds them without looking into the machine's own /usr.
if [ ! -f "$prefix/include/nlohmann/json.hpp" ] || [ ! -f "$prefix/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" ]; then
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
fi
# The same headers as a source folder, for the Android package's CMake glue.
if [ ! -f "$src/nlohmann-json/include/nlohmann/json.hpp" ]; then
  mkdir -p "$src/nlohmann-json/include"
  cp -r /usr/include/nlohmann "$src/nlohmann-json/include/"
fi
echo "$prefix"
