#!/usr/bin/env bash
# Both installations of the bundle, each found by lilv where hosts look:
#   install_bundle.sh <build folder> <bundle folder> <plug-in URI> <InstallUserBundle.cmake>
set -euo pipefail
build=$1 bundle=$2 uri=$3 script=$4
scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT
listed() { LV2_PATH="$1" lv2ls 2>/dev/null | grep -qxF "$uri"; }

cmake --install "$build" --prefix "$scratch/prefix" > /dev/null
for file in manifest.ttl Ostrel.ttl presets.ttl Ostrel.so; do
  [ -f "$scratch/prefix/lib/lv2/Ostrel.lv2/$file" ] || { echo "missing from <prefix>/lib/lv2: $file"; exit 1; }
done
listed "$scratch/prefix/lib/lv2" || { echo "lilv does not find the installed plug-in"; exit 1; }

mkdir -p "$scratch/home/.lv2/Ostrel.lv2" && touch "$scratch/home/.lv2/Ostrel.lv2/stale.ttl"
HOME="$scratch/home" cmake -DBUNDLE="$bundle" -DFOLDER=.lv2 -P "$script" > /dev/null
[ ! -e "$scratch/home/.lv2/Ostrel.lv2/stale.ttl" ] || { echo "an older copy was not replaced"; exit 1; }
listed "$scratch/home/.lv2" || { echo "lilv does not find the plug-in in ~/.lv2"; exit 1; }
echo "installed and found in both places"
