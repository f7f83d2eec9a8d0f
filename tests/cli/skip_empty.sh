#!/usr/bin/env bash
# kalder --skip-empty through the built binary: on an inbound where no TIC file has its file the
# run changes nothing (every path's bytes, size, mode and modification time the same, no new
# file), prints one line and exits with 0, with --exit-status too; with work to do it delivers as a
# run without the option; the dry run's status follows the option.
#   skip_empty.sh path/to/kalder
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
use_binary "$1"
scratch_dir skip-empty
run_out=$work/out run_err=$work/err
nothing_done="kalder: no TIC file with its file in the inbound; nothing done"

# Every path below $1 with its size, modification time and mode, and every file's checksum.
snapshot() {
  (cd "$1" && find . -printf '%p %s %T@ %m\n' | LC_ALL=C sort &&
    find . -type f -exec md5sum {} + | LC_ALL=C sort)
}

# A tree in $work/$1 that earlier runs have used: its lock file and log, a series of two, and a
# TIC file whose file has not arrived; prints its path. The TIC file's Size and Crc lines are
# those of the file as it arrives in the file-arrived case: 912 NUL bytes.
tree() {
  local t="$work/$1"
  new_tree "$t" "Skip BBS" TICK.CFG DL40
  crlf "AREA C:\FILES\UTIL UTILS" "Utility programs" "Code UTL" >"$t/TICK.CFG"
  { crlf "Area UTILS" "File ARCMAN.ZIP" "Desc Menu driven archive manager" &&
    head -c 912 /dev/zero | tic_checks /dev/stdin; } >"$t/IN/TK000001.TIC"
  crlf "OLD1.ZIP" >"$t/OUT/fms1.app"
  crlf "OLD2.ZIP" >"$t/OUT/fms2.app"
  : >"$t/kalder.lck"
  crlf " " "an earlier run" >"$t/kalder.log"
  # Times in the past, so that a change made now would show in the snapshot.
  find "$t" -exec touch -h -d '2020-01-02 03:04:05' {} +
  echo "$t"
}

# A run with --skip-empty and the further arguments on an inbound with nothing to do: the tree
# the same afterwards, the one line on standard output, nothing on standard error, status 0.
expect_nothing_done() {
  local t=$1
  shift
  snapshot "$t" >"$work/before"
  run_in "$t" --skip-empty "$@"
  snapshot "$t" >"$work/after"
  cmp -s "$work/before" "$work/after" ||
    fail "the run changed the tree: $(diff "$work/before" "$work/after" | head -5)"
  expect_status 0
  [ "$(cat "$run_out")" = "$nothing_done" ] || fail "standard output: $(head -3 "$run_out")"
  [ "$(wc -l <"$run_out")" -eq 1 ] || fail "more than one line on standard output"
  [ -s "$run_err" ] && fail "standard error: $(cat "$run_err")"
  return 0
}

case=file-not-arrived
t=$(tree waiting)
expect_nothing_done "$t"
expect_nothing_done "$t" --exit-status
expect_nothing_done "$t" --all-tic --no-wait

case=idle-inbound
t=$(tree idle)
rm "$t/IN/TK000001.TIC"
touch -d '2020-01-02 03:04:05' "$t/IN"
expect_nothing_done "$t" --exit-status

case=dry-run
run_in "$t" --check --skip-empty
expect_status 0
grep -qxF "Verdict: with --skip-empty a run now changes nothing: the inbound's listing names no TIC file" "$run_out" ||
  fail "verdict: $(grep Verdict "$run_out")"
run_in "$t" --check
expect_status 3
grep -qxF "  with --skip-empty a run now changes nothing" "$run_out" || fail "no line for --skip-empty"

# With the file there the run is the one without the option: the same screen, log, series and
# fms1.app (dates masked), from two copies of one tree.
case=file-arrived
t=$(tree arrived)
head -c 912 /dev/zero >"$t/IN/ARCMAN.ZIP"
cp -a "$t" "$work/plain"
run_in "$t" --skip-empty --exit-status
expect_status 0
grep -qF "$nothing_done" "$run_out" && fail "said nothing was done"
cp "$run_out" "$work/skip-screen"
run_in "$work/plain" --exit-status
expect_status 0
[ "$(series_count "$t/OUT")" -eq 3 ] || fail "the series did not move up: $(ls "$t/OUT")"
mask_dates <"$t/OUT/fms1.app" >"$work/skip-fms1"
mask_dates <"$work/plain/OUT/fms1.app" >"$work/plain-fms1"
cmp -s "$work/skip-fms1" "$work/plain-fms1" || fail "fms1.app differs from a run without the option"
grep -qF "ARCMAN.ZIP" "$work/skip-fms1" || fail "no entry delivered"
cmp -s "$t/OUT/fms2.app" "$work/plain/OUT/fms2.app" || fail "fms2.app differs"
# Screens and logs differ only in the run's date and time.
strip_times() { LC_ALL=C sed -E 's/[0-9]{2}-[0-9]{2}-[0-9]{4} +[0-9]{2}:[0-9]{2}:[0-9]{2}/DATE/'; }
cmp -s <(strip_times <"$work/skip-screen") <(strip_times <"$run_out") ||
  fail "the screen differs from a run without the option"
cmp -s <(strip_times <"$t/kalder.log") <(strip_times <"$work/plain/kalder.log") ||
  fail "the log differs from a run without the option"
grep -qaF "KALDER run successfully completed" "$t/kalder.log" || fail "no success report logged"

run_in "$t" --check --skip-empty
expect_status 0
grep -qxF "  with --skip-empty a run now does the same as without it" "$run_out" ||
  fail "no line for --skip-empty"

# A fault the run reports is not skipped: the run goes on and logs it.
case=bad-width
t=$(tree bad-width)
settings "Skip BBS" TICK.CFG DL47 >"$t/kalder.cfg"
run_in "$t" --skip-empty --exit-status
expect_status 3
grep -qF "$nothing_done" "$run_out" && fail "said nothing was done"
expect_log "KALDER could not find the Description Length"
run_in "$t" --check --skip-empty
expect_status 3

finish "--skip-empty"
