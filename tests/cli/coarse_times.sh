#!/usr/bin/env bash
# The same runs on a file system that keeps coarse times (ramfs, standing in for vfat, ext3 or a
# Samba share) and on the scratch directory's own: the screens, the logs and the series agree,
# since a run judges nothing by a directory's times. Two runs in a row on the demo tree, the
# second with the inbound as the run's own directory, so that the run's own listings appear in
# the directory it reads. Needs root to mount ramfs; skipped otherwise.
#   tests/cli/coarse_times.sh KALDER EXAMPLES_BBS
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
use_binary "$1"
examples=$2
scratch_dir coarse-times

coarse="$work/coarse"
mkdir -p "$coarse"
if [ "$(id -u)" -ne 0 ] || ! mount -t ramfs kalder-ramfs "$coarse" 2>/dev/null; then
  echo "coarse_times: ramfs cannot be mounted here (root is needed); skipped"
  exit 0
fi
trap 'umount "$coarse" 2>/dev/null; rm -rf "$work"' EXIT

# runs ROOT: the demo tree under ROOT, run twice, then a tree whose inbound is its own directory.
runs() {
  local root=$1
  cp -R "$examples" "$root/demo"
  run_out="$root/screen.1" run_err="$root/err.1" run_in "$root/demo"
  run_out="$root/screen.2" run_err="$root/err.2" run_in "$root/demo"
  mkdir -p "$root/flat/OUT"
  cp "$examples"/IN/* "$examples/KALDER.ARE" "$root/flat/"
  sed 's/^\.\\IN\\\r$/.\\\r/' "$examples/kalder.cfg" >"$root/flat/kalder.cfg"
  run_out="$root/screen.3" run_err="$root/err.3" run_in "$root/flat"
}

# what ROOT: the screens, the logs and the series, dates and times masked.
what() {
  local root=$1 f
  for f in screen.1 screen.2 screen.3 err.1 err.2 err.3 demo/kalder.log flat/kalder.log; do
    echo "== $f"
    LC_ALL=C sed -E 's/[0-9]{2}-[0-9]{2}-[0-9]{2,4}/DATE/g; s/[0-9]{2}:[0-9]{2}:[0-9]{2}/TIME/g' \
      "$root/$f"
  done
  for f in "$root"/demo/OUT/* "$root"/flat/OUT/*; do
    echo "== ${f#"$root"/}"
    mask_dates <"$f"
  done
}

mkdir -p "$work/fine"
runs "$work/fine"
runs "$coarse"
what "$work/fine" >"$work/fine.txt"
what "$coarse" >"$work/coarse.txt"
grep -q "successfully completed" "$work/fine/screen.3" || fail "the run in the inbound did not succeed"
diff -u "$work/fine.txt" "$work/coarse.txt" || fail "the runs on ramfs differ from those on $(stat -f -c %T "$work")"
finish "coarse times"
