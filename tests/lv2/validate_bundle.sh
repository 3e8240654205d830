#!/usr/bin/env bash
# The bundle's Turtle files against the LV2 schemas, and the plug-in as lilv lists it:
#   validate_bundle.sh <bundle folder> <plug-in URI> <parameter list (parameters.tsv)>
set -euo pipefail
bundle=$1 uri=$2 list=$3
# Events, two outputs and the latency, then one port for each declared, automatable parameter.
ports=$((4 + $(awk -F'\t' 'NR > 1 && $3 != "none" && $10 == 1' "$list" | wc -l)))
schemas=(/usr/lib/lv2/*.lv2/*.ttl)
out=$(sord_validate "${schemas[@]}" "$bundle"/*.ttl 2>&1) || { echo "$out"; exit 1; }
# sord_validate exits 0 for some of the problems it reports.
if ! grep -q '^Found 0 errors' <<<"$out" || grep -qi 'warning' <<<"$out"; then echo "$out"; exit 1; fi

info=$(LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2" lv2info "$uri")
listed=$(grep -c '^	Port ' <<<"$info" || true)
[ "$listed" -eq "$ports" ] || { echo "lv2info lists $listed ports, the bundle declares $ports"; exit 1; }
for expected in 'Class:             Instrument Plugin' 'Has latency:       yes, reported by port 3' \
                'Extension Data:    http://lv2plug.in/ns/ext/state#interface' 'Symbol:      events' \
                'Symbol:      out_left' 'Symbol:      out_right' 'Symbol:      oscillator_1_pulsewidth' \
                'Class:  http://lv2plug.in/ns/extensions/ui#X11UI'; do
  grep -qF "$expected" <<<"$info" || { echo "lv2info does not show: $expected"; exit 1; }
done
echo "bundle valid, $listed ports listed"
