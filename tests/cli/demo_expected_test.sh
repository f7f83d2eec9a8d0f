#!/usr/bin/env bash
# Runs kalder on a copy of the demo BBS tree and holds the delivered fms1.app against the
# expected file byte for byte, the entry dates (columns 24-31 of first lines) masked.
#
#   demo_expected_test.sh KALDER EXAMPLE_TREE EXPECTED_FMS1
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ "$#" -ne 3 ]; then
  echo "usage: $0 KALDER EXAMPLE_TREE EXPECTED_FMS1" >&2
  exit 2
fi
use_binary "$1"
tree=$2
expected=$3
scratch_dir demo
cp -R "$tree" "$work/bbs"

run_out=$work/screen.txt run_err=$work/err.txt
run_in "$work/bbs"
if [ "$status" -ne 0 ]; then
  cat "$work/screen.txt" "$work/err.txt" >&2
  die "kalder exited with status $status"
fi

# The new member is spelled fms1.app, as the rest of the series, for a BBS on a case-sensitive host.
delivered=$work/bbs/OUT/fms1.app
if [ ! -f "$delivered" ] || [ "$(fms1_in "$work/bbs/OUT" | wc -l)" -ne 1 ]; then
  ls -l "$work/bbs/OUT" >&2
  die "no fms1.app, or another spelling of it, was delivered to OUT"
fi

mask_dates <"$delivered" >"$work/got"
mask_dates <"$expected" >"$work/want"
if ! cmp -s "$work/got" "$work/want"; then
  diff "$work/want" "$work/got" | cat -A >&2 || true
  die "delivered fms1.app differs from $expected (dates masked)"
fi

# The older series moved up by one: the demo tree's fms1.app and fms2.app are now 2 and 3.
for n in 1 2; do
  moved=$(find "$work/bbs/OUT" -maxdepth 1 -type f -iname "fms$((n + 1)).app")
  if [ -z "$moved" ] || ! cmp -s "$tree/OUT/fms$n.app" "$moved"; then
    die "OUT/fms$n.app of the demo tree did not become fms$((n + 1)).app"
  fi
done

# The screen and the log name the area tag the area file lacks; the listings are gone.
grep -qxF "The areatag 'BBSADS' was not found in Tick.Cfg, code set to '...'" "$work/screen.txt" ||
  die "no area-tag warning for BBSADS on the screen"
grep -qxF "The areatag ' BBSADS' was not found in Tick.Cfg, code set to '...'" \
  < <(tr -d '\r' <"$work/bbs/kalder.log") || die "no area-tag warning for BBSADS in the log"
for listing in ticlist.txt ticpglst.txt; do
  holds "$work/bbs" -iname "$listing" && die "$listing was left behind"
done
echo "PASS: delivered fms1.app matches $expected"
