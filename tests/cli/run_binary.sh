#!/usr/bin/env bash
# Runs the built kalder binary as a process in a scratch directory: its arguments, a whole run
# over a small inbound directory, and a second run that moves the series up.
# Usage: run_binary.sh /path/to/kalder
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
use_binary "$1"
scratch_dir cli
# Each run is in the current directory.
run_out=$work/out run_err=$work/err

# --- arguments, in an empty directory: nothing may be created there
case=arguments
mkdir "$work/args"
cd "$work/args"

run --version
[ "$status" -eq 0 ] || fail "--version exits $status"
grep -q '^kalder [0-9][0-9]*\.[0-9][0-9]*\.[0-9][0-9]*$' "$work/out" || fail "--version prints '$(cat "$work/out")'"

for arg in --help -h; do
  run "$arg"
  [ "$status" -eq 0 ] || fail "$arg exits $status"
  grep -q 'Usage' "$work/out" || fail "$arg prints no usage"
  [ ! -s "$work/err" ] || fail "$arg writes to standard error"
done

for args in --bogus "-x" "--help --version" "kalder.cfg"; do
  # "--help --version" is two arguments.
  read -ra argv <<<"$args"
  run "${argv[@]}"
  [ "$status" -eq 2 ] || fail "'$args' exits $status, not 2"
  [ -s "$work/err" ] || fail "'$args' writes no usage message"
  [ ! -s "$work/out" ] || fail "'$args' writes to standard output"
done

holds "$work/args" && fail "argument handling left files: $(ls -A "$work/args")"

# --- a whole run
case=run
new_tree "$work/bbs" "KALDER settings" TICK.CFG DL40
cd "$work/bbs"
crlf "AREA C:\FILES\UTIL UTILS" "Utility programs" "Code UTL" >TICK.CFG
crlf "Area UTILS" "File ARCMAN.ZIP" "Desc Menu driven archive manager" "CRC 0A1B2C3D" >IN/TK000001.TIC
crlf "Area NEWFILES" "File VIEWER.ZIP" "Desc Fast file viewer for DOS" "CRC 0A1B2C3D" >IN/TK000002.TIC
dd if=/dev/zero of=IN/ARCMAN.ZIP bs=912 count=1 2>/dev/null
dd if=/dev/zero of=IN/VIEWER.ZIP bs=9120 count=1 2>/dev/null
crlf "OLD.ZIP  from an earlier run" >OUT/fms1.app
cp OUT/fms1.app "$work/old"

run
[ "$status" -eq 0 ] || fail "the run exits $status"
[ ! -s "$work/err" ] || fail "the run writes to standard error: $(cat "$work/err")"
grep -q 'KALDER is setting up, please hold' "$work/out" || fail "no setting-up screen"
grep -q 'KALDER run successfully completed' "$work/out" || fail "no success line on the screen"
[ -f OUT/fms1.app ] || fail "OUT/fms1.app was not delivered"
[ -f OUT/fms1.app ] && { grep -q '^ARCMAN.ZIP        912  ' OUT/fms1.app || fail "no ARCMAN.ZIP entry"; }
[ -f OUT/fms1.app ] && { grep -q '^VIEWER.ZIP       9120  .*\.\.\.' OUT/fms1.app || fail "no VIEWER.ZIP entry"; }
cmp -s OUT/fms2.app "$work/old" || fail "the older fms1.app did not become fms2.app"
[ ! -e ticlist.txt ] || fail "ticlist.txt was not deleted"
[ ! -e ticpglst.txt ] || fail "ticpglst.txt was not deleted"
[ -f kalder.log ] || fail "no kalder.log"
grep -q 'KALDER run successfully completed' kalder.log 2>/dev/null || fail "no success line in the log"
grep -q "The areatag ' NEWFILES' was not found" kalder.log 2>/dev/null || fail "no area warning in the log"
[ "$(grep -c . IN/TK000001.TIC)" -eq 4 ] || fail "the inbound TIC file changed"

# --- a bad argument touches nothing, not even the log
case=bad-argument
ls -lR >"$work/before"
run --bogus
[ "$status" -eq 2 ] || fail "--bogus in the BBS directory exits $status"
ls -lR >"$work/after"
cmp -s "$work/before" "$work/after" || fail "--bogus touched files"

# --- a second run: the log grows, the series moves up
checkpoint
case=second-run
cp OUT/fms1.app "$work/first"
cp kalder.log "$work/firstlog"
run
[ "$status" -eq 0 ] || fail "the second run exits $status"
cmp -s OUT/fms2.app "$work/first" || fail "the first delivery did not become fms2.app"
cmp -s OUT/fms3.app "$work/old" || fail "the oldest file did not become fms3.app"
[ "$(grep -c 'KALDER run successfully completed' kalder.log)" -eq 2 ] || fail "the log does not hold both runs"
firstSize=$(wc -c <"$work/firstlog")
dd if=kalder.log bs=1 count="$firstSize" 2>/dev/null | cmp -s - "$work/firstlog" || fail "the first run's log changed"

finish "kalder binary"
