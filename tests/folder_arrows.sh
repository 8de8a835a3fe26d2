#!/usr/bin/env bash
# Every include between the game's folders runs down: a folder includes only
# itself and the folders below it, so the libraries link without a loop.
#   folder_arrows.sh SOURCE_DIR
set -euo pipefail
src="$1"
declare -A below=(
  [platform]="platform"
  [game]="game platform"
  [controls]="controls game platform"
  [dishes]="dishes controls game platform"
  [funstuff]="funstuff controls game platform"
  [versus]="versus controls game platform"
  [shell]="shell dishes funstuff versus controls game platform"
  [app]="app shell dishes funstuff versus controls game platform"
)
folders="${!below[*]}"
bad=0
for folder in "${!below[@]}"; do
  while IFS=: read -r file line text; do
    target="$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")"
    # only includes of the game's own folders count
    [[ " $folders " == *" $target "* ]] || continue
    if [[ " ${below[$folder]} " != *" $target "* ]]; then
      echo "${file#"$src"/}:$line: $folder/ includes $target/, which is not below it"
      bad=1
    fi
  done < <(grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' -r "$src/$folder" --include='*.cpp' --include='*.hpp' || true)
done
exit "$bad"
