#!/bin/sh
# Runs the built kalder on a copy of the demo BBS tree in examples/bbs.
#
#   scripts/demo.sh          fresh copy of the tree in $BUILD/demo, then one run
#   scripts/demo.sh --keep   one more run on the tree left by the last one, so that the
#                            series fms1.app, fms2.app, ... in OUT moves up again
#
# BUILD is the build directory holding the kalder binary (default: build). The script builds
# nothing; `make demo` and `make demo-again` build first.
set -eu

cd "$(dirname "$0")/.."
build=${BUILD:-build}
kalder=$(pwd)/$build/kalder
demo=$build/demo

keep=no
case "${1:-}" in
  "") ;;
  --keep) keep=yes ;;
  *) echo "usage: scripts/demo.sh [--keep]" >&2; exit 2 ;;
esac

if [ ! -x "$kalder" ]; then
  echo "demo: $kalder not found; run 'make demo' to build it first" >&2
  exit 1
fi

if [ "$keep" = no ] || [ ! -d "$demo" ]; then
  rm -rf "$demo"
  mkdir -p "$build"
  cp -R examples/bbs "$demo"
fi

echo "=== kalder, run in $demo"
status=0
(cd "$demo" && "$kalder") || status=$?
echo
echo "=== exit status: $status"

# The delivery writes fms1.app; a member in capitals of an earlier version is found all the same.
newest=$(find "$demo/OUT" -maxdepth 1 -type f -iname fms1.app | head -n 1)
echo
if [ -n "$newest" ]; then
  echo "=== delivered: $newest"
  tr -d '\r' < "$newest"
else
  echo "=== no fms1.app in $demo/OUT"
fi

echo
echo "=== the series in $demo/OUT, newest first"
for path in "$demo/OUT"/*; do
  [ -e "$path" ] && printf '%s\n' "${path##*/}"
done | awk '{ n = $0; sub(/^[Ff][Mm][Ss]/, "", n); print n + 0, $0 }' | sort -n |
  while read -r _ name; do
    printf '  %-10s %5s bytes  %s lines\n' "$name" \
      "$(wc -c < "$demo/OUT/$name" | tr -d ' ')" "$(grep -c . "$demo/OUT/$name" || true)"
  done

echo
echo "=== kalder.log, this run"
# Each run's section opens with the header line "mm-dd-yyyy    hh:mm:ss"; show the last one.
[ -f "$demo/kalder.log" ] && tr -d '\r' < "$demo/kalder.log" | awk '
  { line[NR] = $0 }
  /^[0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]    [0-9][0-9]:[0-9][0-9]:[0-9][0-9]$/ { start = NR }
  END { for (i = start; i <= NR; i++) print line[i] }'

exit "$status"
