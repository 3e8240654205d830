#!/usr/bin/env bash
# jalv runs the plug-in as a JACK client on a private dummy server: it instantiates, its ports
# join the graph, it processes for two seconds and leaves cleanly at the end of its input.
#   jalv_smoke.sh <folder holding the bundle> <plug-in URI>
set -uo pipefail
path=$1 uri=$2
scratch=$(mktemp -d)
export HOME=$scratch APPDATA=$scratch XDG_CONFIG_HOME=$scratch/.config OSTREL_SHM_NAME=ostrelJalv$$
export JACK_DEFAULT_SERVER=ostrel-jalv-$$ JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$scratch/jackd.log" 2>&1 &
jack=$!
cleanup() { kill "$jack" 2>/dev/null; wait "$jack" 2>/dev/null; rm -rf "$scratch"; }
trap cleanup EXIT
for _ in $(seq 50); do jack_lsp > /dev/null 2>&1 && break; sleep 0.1; done

(sleep 4) | LV2_PATH="$path:/usr/lib/lv2" timeout 30 jalv -n ostrel "$uri" > "$scratch/jalv.log" 2>&1 &
jalv=$!
ports=
for _ in $(seq 100); do
  ports=$(jack_lsp 2>/dev/null | grep '^ostrel:' | sort | tr '\n' ' ')
  [ "$ports" = "ostrel:events ostrel:out_left ostrel:out_right " ] && break
  sleep 0.1
done
wait "$jalv"; status=$?
cat "$scratch/jalv.log" | head -12
[ "$ports" = "ostrel:events ostrel:out_left ostrel:out_right " ] || { echo "ports on the JACK server: '$ports'"; exit 1; }
[ $status -eq 0 ] || { echo "jalv ended with $status"; exit 1; }
grep -q "^Block length: 256 frames" "$scratch/jalv.log" || { echo "jalv did not start processing"; exit 1; }
if grep -qi "error\|failed" "$scratch/jalv.log"; then echo "jalv reported a problem"; exit 1; fi
echo "jalv ran the plug-in"
