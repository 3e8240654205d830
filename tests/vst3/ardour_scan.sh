#!/usr/bin/env bash
# Runs Ardour's VST3 scanner on the bundle and checks that it lists the instrument with its class
# information and reports no error. Usage: ardour_scan.sh <scanner> <bundle>
set -u
scanner=$1
bundle=$2
if [ ! -x "$scanner" ]; then
  echo "missing $scanner (the ardour package; scripts/setup installs it)"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
output=$(HOME="$work" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" APPDATA="$work/user" \
  OSTREL_SHM_NAME="ostrelScanTest$$" LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -v -f "$bundle" 2>&1)
status=$?
echo "$output"
if [ $status -ne 0 ]; then
  echo "FAIL: the scanner exited with status $status"
  exit 1
fi
if grep -E '^\[(ERROR|WARNING)\]' <<<"$output"; then
  echo "FAIL: the scanner reported the lines above"
  exit 1
fi
for field in 'uid="0DE7AEF2DE004E4F516E74725664726C"' 'name="Ostrel"' 'vendor="Quentra Ltd."' \
  'category="Instrument|Synth"' 'version="1.0.0"' 'sdk-version="VST 3.6.5"' 'n_outputs="2"' \
  'n_midi_inputs="1"'; do
  if ! grep -qF "$field" <<<"$output"; then
    echo "FAIL: the scanner's entry lacks $field"
    exit 1
  fi
done
echo "the scanner lists the instrument"
