#!/usr/bin/env bash
# Two KALDER directories that deliver into one output directory: a run waits while another holds
# the output directory (also with --no-wait), says so once, and no delivery is lost, also when
# the runs of both directories start together.
#   shared_output.sh path/to/kalder
set -u
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
use_binary "$1"
scratch_dir shared-output

waiting_line='kalder: waiting for another run to end (the output directory)'

# kalder_dir NAME PROGRAM: the KALDER directory $work/NAME, its output directory $work/OUT, and
# one TIC file there for the program file PROGRAM.
kalder_dir() {
  local d=$work/$1
  mkdir -p "$d/IN"
  # shellcheck disable=SC1003 # the backslashes are DOS path separators, not escapes
  crlf "KALDER $1" '.\IN\' '.\TICK.CFG' '..\OUT' DL40 >"$d/kalder.cfg"
  crlf 'AREA C:\FILES\UTIL UTILS' 'Utility programs' 'Code UTL' >"$d/TICK.CFG"
  head -c 100 /dev/zero >"$d/IN/$2"
  { crlf 'Area UTILS' "File $2" "Desc Delivered from $1" && tic_checks "$d/IN/$2"; } >"$d/IN/TK000001.TIC"
}
mkdir "$work/OUT"
kalder_dir A AAA.ZIP
kalder_dir B BBB.ZIP

# member N: the program file named by the entry of OUT/fmsN.app, or nothing.
member() { head -c 7 "$work/OUT/fms$1.app" 2>/dev/null; }

# 1. A delivers; then B finds the output directory locked, waits without touching it and says so
#    once, and moves A's fms1.app up to fms2.app once the lock is let go.
case=waits
run_out=$work/a.out run_err=$work/a.err
run_in "$work/A"
expect_status 0
[ "$(member 1)" = AAA.ZIP ] || fail "A delivered no fms1.app"

exec 9<"$work/OUT"
flock -x 9
(cd "$work/B" && exec "$kalder" --no-wait >"$work/b.out" 2>"$work/b.err") &
waiter=$!
for _ in $(seq 100); do
  [ -s "$work/b.err" ] && break
  sleep 0.05
done
sleep 0.2
kill -0 "$waiter" 2>/dev/null || fail "B did not wait for the output directory"
[ -e "$work/OUT/fms2.app" ] && fail "B moved the series while the output directory was locked"
[ "$(member 1)" = AAA.ZIP ] || fail "B changed fms1.app while the output directory was locked"
flock -u 9
exec 9<&-
status=0
wait "$waiter" || status=$?
expect_status 0
[ "$(cat "$work/b.err")" = "$waiting_line" ] || fail "B's standard error: $(cat "$work/b.err")"
[ "$(member 1)" = BBB.ZIP ] || fail "B's delivery is not fms1.app"
[ "$(member 2)" = AAA.ZIP ] || fail "A's fms1.app did not become fms2.app"
grep -qF '  .\FMS1.APP copied to ..\OUT' "$work/B/kalder.log" || fail "B's log lacks the copied line"
checkpoint "waiting"

# 2. Runs of A and B started together, round after round: every delivery is a member of the
#    series, none replaced or lost.
case=together
rm -f "$work/OUT"/*
rounds=8
for _ in $(seq "$rounds"); do
  (cd "$work/A" && exec "$kalder" >/dev/null 2>"$work/a.err") &
  first=$!
  (cd "$work/B" && exec "$kalder" >/dev/null 2>"$work/b.err") &
  second=$!
  wait "$first" || fail "a run of A failed"
  wait "$second" || fail "a run of B failed"
done
[ "$(series_count "$work/OUT")" -eq $((2 * rounds)) ] ||
  fail "OUT holds $(series_count "$work/OUT") members after $((2 * rounds)) deliveries"
for n in $(seq $((2 * rounds))); do
  case $(member "$n") in
    AAA.ZIP | BBB.ZIP) ;;
    *) fail "fms$n.app is missing or holds no delivery" ;;
  esac
done
holds "$work/OUT" -name '.*' && fail "a temporary copy was left in OUT"

finish "shared output directory"
