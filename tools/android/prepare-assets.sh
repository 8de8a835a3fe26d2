#!/usr/bin/env bash
# Prepares the asset folder the Android package ships (build/android-assets/assets):
# the desktop build's assets (clips, art, fonts, the music as Ogg Vorbis), with the
# clip files listed in library.json, since folders inside an APK cannot be listed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="$root/build/android-assets"
rm -rf "$out"
"$root/tools/copy-assets.sh" "$out/assets"
python3 - "$out/assets" <<'PY'
import json, os, sys
root = sys.argv[1]
path = os.path.join(root, "library.json")
lib = json.load(open(path))
lib["clips"] = sorted("clips/" + f for f in os.listdir(os.path.join(root, "clips")) if f.endswith(".json"))
json.dump(lib, open(path, "w"), indent=2)
print("%d clip files listed in %s" % (len(lib["clips"]), path))
PY
