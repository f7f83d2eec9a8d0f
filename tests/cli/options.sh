#!/usr/bin/env bash
# The built binary's options: the forms of -C and --directory, -C after -C, "--" and operands,
# --exit-status after a run that delivered and after ones that did not, and the line of a run
# that waits for the lock.
#   options.sh path/to/kalder
set -u
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
use_binary "$1"
scratch_dir options

# A small BBS tree in $work/$1 with one TIC file and its program file; prints its path.
tree() {
  local t="$work/$1"
  mkdir -p "$t/IN" "$t/OUT"
  # shellcheck disable=SC1003
  crlf "KALDER settings" '.\IN\' '.\TICK.CFG' '.\OUT' DL40 >"$t/kalder.cfg"
  crlf "AREA C:\FILES\UTIL UTILS" "Utility programs" "Code UTL" >"$t/TICK.CFG"
  crlf "Area UTILS" "File ARCMAN.ZIP" "Desc Menu driven archive manager" "CRC 0" >"$t/IN/TK000001.TIC"
  head -c 912 /dev/zero >"$t/IN/ARCMAN.ZIP"
  echo "$t"
}

# Runs the binary in the current directory; status, out and err as it left them.
run_out=$work/out run_err=$work/err

# The run went on in $1: it delivered and logged there, and wrote nothing where it started.
ranIn() {
  [ "$status" -eq 0 ] || fail "exits $status: $(cat "$work/err")"
  [ -f "$1/OUT/fms1.app" ] || fail "delivered nothing from $1"
  [ -f "$1/kalder.log" ] || fail "wrote no log in $1"
  [ -z "$(ls -A "$work/start")" ] || fail "wrote into the starting directory: $(ls -A "$work/start")"
}

# A wrong command line: status 2, the message and a pointer to --help on standard error, no file
# touched.
refused() {
  [ "$status" -eq 2 ] || fail "exits $status"
  grep -qxF "kalder: $1" "$work/err" || fail "message: $(head -1 "$work/err")"
  grep -qxF "Try 'kalder --help' for more information." "$work/err" ||
    fail "no pointer to --help on standard error"
  grep -q '^Usage: kalder ' "$work/err" && fail "the whole usage text on standard error"
  [ -z "$(ls -A "$work/start")" ] || fail "touched files: $(ls -A "$work/start")"
}

mkdir "$work/start"
cd "$work/start" || exit 1

case="joined-directory"
t=$(tree joined)
run "-C$t"
ranIn "$t"

case="directory-word"
t=$(tree word)
run --directory "$t"
ranIn "$t"
run --directory="$t" --all-tic
[ "$status" -eq 0 ] || fail "--directory=DIR exits $status"
[ -f "$t/OUT/fms2.app" ] || fail "--directory=DIR did not run in DIR again"

case="chained"
t=$(tree chained)
run -C "$work" -C chained
ranIn "$t"
# An absolute directory starts afresh, whatever came before it.
t=$(tree absolute)
run -C "$work/missing" -C "$t"
ranIn "$t"
# Each -C is relative to the one before, also when the first is relative itself.
t=$(tree chained2/inner)
(cd "$work" && "$kalder" -C chained2 -C inner >"$work/out" 2>"$work/err")
status=$?
ranIn "$t"
[ ! -e "$work/chained2/kalder.log" ] || fail "ran in the first directory"

case="empty-directory"
for empty in "-C" "--directory="; do
  if [ "$empty" = -C ]; then run -C ""; else run --directory=; fi
  [ "$status" -eq 1 ] || fail "$empty '' exits $status"
  grep -qxF "kalder: cannot change to : No such file or directory" "$work/err" ||
    fail "$empty '': $(cat "$work/err")"
done
run -C "$work" -C ""
[ "$status" -eq 1 ] || fail "-C DIR -C '' exits $status"
[ -z "$(ls -A "$work/start")" ] || fail "an empty directory touched files"

case="end-of-options"
t=$(tree dashdash)
run -C "$t" --
ranIn "$t"
run -- --check
refused "unknown argument '--check'"
run -C "$t" -- "$t"
refused "unknown argument '$t'"

case="operands"
run kalder.cfg
refused "unknown argument 'kalder.cfg'"
run --all-tic kalder.cfg --no-wait
refused "unknown argument 'kalder.cfg'"
run --bogus
refused "unknown argument '--bogus'"
run --exit-status --version
refused "--version takes no other argument"

case="exit-status"
t=$(tree status)
run --exit-status -C "$t"
[ "$status" -eq 0 ] || fail "a delivering run exits $status"
[ -f "$t/OUT/fms1.app" ] || fail "nothing delivered"
rm "$t/IN/ARCMAN.ZIP"
run -C "$t" --exit-status
[ "$status" -eq 3 ] || fail "a run with the failure form exits $status"
grep -q "KALDER runtime error occured" "$t/kalder.log" || fail "no failure form in the log"
run -C "$t"
[ "$status" -eq 0 ] || fail "without --exit-status, the failure form exits $status"
rm "$t/TICK.CFG"
run --exit-status -C "$t"
[ "$status" -eq 3 ] || fail "a run with an error report exits $status"
grep -q "Error 53" "$work/out" || fail "no error report on the screen"

case="waiting"
t=$(tree waiting)
cd "$t" || exit 1
run
grep -q "waiting" "$work/err" && fail "a run that found the lock free says it waits"
flock kalder.lck sleep 2 &
holder=$!
for _ in $(seq 1 50); do flock -n kalder.lck true || break; sleep 0.05; done
flock -n kalder.lck true && fail "the holder did not take the lock"
run --no-wait
[ "$status" -eq 75 ] || fail "--no-wait with the lock taken exits $status"
grep -q "waiting" "$work/err" && fail "--no-wait says it waits"
started=$(date +%s%N)
run --exit-status
waited=$((($(date +%s%N) - started) / 1000000))
[ "$status" -eq 0 ] || fail "the waiting run exits $status: $(cat "$work/err")"
[ "$waited" -ge 500 ] || fail "the run ended after $waited ms, while the holder held the lock"
[ "$(grep -cxF "kalder: waiting for another run to end (kalder.lck)" "$work/err")" -eq 1 ] ||
  fail "standard error: $(cat "$work/err")"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "more on standard error: $(cat "$work/err")"
[ -f OUT/fms2.app ] || fail "the waiting run did not move the series up"
[ -f OUT/fms1.app ] || fail "the waiting run delivered nothing"
wait "$holder"
cd "$work" || exit 1

finish option
