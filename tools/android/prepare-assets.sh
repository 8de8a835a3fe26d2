#!/usr/bin/env bash
# Prepares the asset folder the Android package ships (build/android-assets/assets):
# the desktop build's assets (clips, art, fonts, the music as Ogg Vorbis), with the
# clip files listed in library.json, since folders inside an APK cannot be listed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="$root/build/android-assets"
rm -rf "$out"
"$root/tools/copy-assets.sh" "$out/assets"

# The fonts the package ships come from Debian's own package, fetched here (not the
# fonts this machine happens to have): fonts-tlwg-loma-ttf, with its copyright file.
fonts="$root/build/android-deps/fonts"
rm -rf "$fonts" && mkdir -p "$fonts"
(cd "$fonts" && apt-get download fonts-tlwg-loma-ttf >/dev/null 2>&1) ||
  { echo "prepare-assets.sh: cannot fetch Debian's fonts-tlwg-loma-ttf (apt-get download)" >&2; exit 1; }
dpkg-deb -x "$fonts"/fonts-tlwg-loma-ttf_*.deb "$fonts/x"
cp "$fonts/x/usr/share/fonts/truetype/tlwg/Loma.ttf" "$fonts/x/usr/share/fonts/truetype/tlwg/Loma-Bold.ttf" \
  "$out/assets/fonts/"
cp "$fonts/x/usr/share/doc/fonts-tlwg-loma-ttf/copyright" "$out/assets/fonts/LICENSE-Loma.txt"
echo "fonts from $(basename "$fonts"/fonts-tlwg-loma-ttf_*.deb)"
python3 - "$out/assets" <<'PY'
import json, os, sys
root = sys.argv[1]
path = os.path.join(root, "library.json")
lib = json.load(open(path))
lib["clips"] = sorted("clips/" + f for f in os.listdir(os.path.join(root, "clips")) if f.endswith(".json"))
json.dump(lib, open(path, "w"), indent=2)
print("%d clip files listed in %s" % (len(lib["clips"]), path))
PY
