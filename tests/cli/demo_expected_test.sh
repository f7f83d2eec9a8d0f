#!/bin/sh
# Runs kalder on a copy of the demo BBS tree and holds the delivered fms1.app against the
# expected file byte for byte, the entry dates (columns 24-31 of first lines) masked.
#
#   demo_expected_test.sh KALDER EXAMPLE_TREE EXPECTED_FMS1
set -eu

if [ "$#" -ne 3 ]; then
  echo "usage: $0 KALDER EXAMPLE_TREE EXPECTED_FMS1" >&2
  exit 2
fi
kalder=$1
tree=$2
expected=$3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kalder-demo-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -R "$tree" "$scratch/bbs"

status=0
(cd "$scratch/bbs" && "$kalder" > "$scratch/screen.txt") || status=$?
if [ "$status" -ne 0 ]; then
  echo "FAIL: kalder exited with status $status" >&2
  cat "$scratch/screen.txt" >&2
  exit 1
fi

delivered=$(find "$scratch/bbs/OUT" -maxdepth 1 -type f -iname fms1.app)
if [ -z "$delivered" ]; then
  echo "FAIL: no fms1.app was delivered to OUT" >&2
  ls -l "$scratch/bbs/OUT" >&2
  exit 1
fi

# First lines are the ones that do not begin with " ." (continuation lines do).
mask() {
  LC_ALL=C sed -E 's/^([^ ].{22})[0-9]{2}-[0-9]{2}-[0-9]{2}/\1MM-DD-YY/' "$1"
}
mask "$delivered" > "$scratch/got"
mask "$expected" > "$scratch/want"
if ! cmp -s "$scratch/got" "$scratch/want"; then
  echo "FAIL: delivered fms1.app differs from $expected (dates masked)" >&2
  diff "$scratch/want" "$scratch/got" | cat -A >&2 || true
  exit 1
fi

# The older series moved up by one: the demo tree's fms1.app and fms2.app are now 2 and 3.
for n in 1 2; do
  moved=$(find "$scratch/bbs/OUT" -maxdepth 1 -type f -iname "fms$((n + 1)).app")
  if [ -z "$moved" ] || ! cmp -s "$tree/OUT/fms$n.app" "$moved"; then
    echo "FAIL: OUT/fms$n.app of the demo tree did not become fms$((n + 1)).app" >&2
    exit 1
  fi
done

# The screen and the log name the area tag the area file lacks; the listings are gone.
grep -qxF "The areatag 'BBSADS' was not found in Tick.Cfg, code set to '...'" "$scratch/screen.txt" || {
  echo "FAIL: no area-tag warning for BBSADS on the screen" >&2
  exit 1
}
tr -d '\r' < "$scratch/bbs/kalder.log" |
  grep -qxF "The areatag ' BBSADS' was not found in Tick.Cfg, code set to '...'" || {
  echo "FAIL: no area-tag warning for BBSADS in the log" >&2
  exit 1
}
for work in ticlist.txt ticpglst.txt; do
  if [ -n "$(find "$scratch/bbs" -maxdepth 1 -iname "$work")" ]; then
    echo "FAIL: $work was left behind" >&2
    exit 1
  fi
done
echo "PASS: delivered fms1.app matches $expected"
