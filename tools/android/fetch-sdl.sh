#!/usr/bin/env bash
# Fetches SDL2's upstream 2.26.5 release into build/android-deps/SDL2: the Android
# package needs its android-project/ (SDL's Java side, org.libsdl.app), which
# Debian's +dfsg source leaves out. The archive's SHA-256 is kept in
# android/sdl2-release.sha256: the first fetch writes it (check it against the
# release page once), every later fetch must match it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
version=2.26.5
url="https://github.com/libsdl-org/SDL/releases/download/release-$version/SDL2-$version.tar.gz"
deps="$root/build/android-deps"
sums="$root/android/sdl2-release.sha256"
mkdir -p "$deps"
archive="$deps/SDL2-$version.tar.gz"
if [ ! -f "$archive" ]; then
  curl -fL --retry 3 -o "$archive.part" "$url"
  mv "$archive.part" "$archive"
fi
got="$(sha256sum "$archive" | cut -d' ' -f1)"
if [ -f "$sums" ]; then
  want="$(cut -d' ' -f1 "$sums")"
  [ "$got" = "$want" ] || { echo "fetch-sdl.sh: $archive has SHA-256 $got, not $want" >&2; exit 1; }
else
  echo "$got  SDL2-$version.tar.gz" > "$sums"
  echo "fetch-sdl.sh: recorded SHA-256 $got in android/sdl2-release.sha256: compare it with the release page and commit it"
fi
rm -rf "$deps/SDL2" "$deps/SDL2-$version"
tar -xzf "$archive" -C "$deps"
mv "$deps/SDL2-$version" "$deps/SDL2"
[ -d "$deps/SDL2/android-project/app/src/main/java/org/libsdl/app" ] ||
  { echo "fetch-sdl.sh: no android-project/ in the release archive" >&2; exit 1; }
echo "SDL2 $version in $deps/SDL2 (gkSdlSource's default)"
