#!/usr/bin/env bash
# The built binary's start: its command line, -C, closed standard descriptors, a removed current
# directory, and the run lock that keeps two runs in one directory apart.
#   start_up.sh path/to/kalder
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
use_binary "$1"
scratch_dir start
run_out=$work/out run_err=$work/err

# A small BBS tree in $work/$1 with one TIC file and its program file.
tree() {
  local t="$work/$1"
  new_tree "$t" "KALDER settings" TICK.CFG DL40
  crlf "AREA C:\FILES\UTIL UTILS" "Utility programs" "Code UTL" >"$t/TICK.CFG"
  crlf "Area UTILS" "File ARCMAN.ZIP" "Desc Menu driven archive manager" "CRC 0" >"$t/IN/TK000001.TIC"
  head -c 912 /dev/zero >"$t/IN/ARCMAN.ZIP"
  echo "$t"
}

case=arguments
mkdir "$work/empty"
cd "$work/empty" || exit 1
run --bogus
[ "$status" -eq 2 ] || fail "--bogus exits $status"
grep -qF "kalder: unknown argument '--bogus'" "$work/err" || fail "--bogus: $(head -1 "$work/err")"
run --help --version
[ "$status" -eq 2 ] || fail "--help --version exits $status"
grep -qF "kalder: --help takes no other argument" "$work/err" || fail "two arguments: $(head -1 "$work/err")"
run -C
[ "$status" -eq 2 ] || fail "-C without a directory exits $status"
holds "$work/empty" && fail "the command line left files: $(ls -A "$work/empty")"

case=directory
t=$(tree cd-good)
run -C "$t"
[ "$status" -eq 0 ] || fail "-C DIR exits $status: $(cat "$work/err")"
[[ -f $t/OUT/fms1.app && -f $t/kalder.log ]] || fail "-C DIR did not run in DIR"
holds "$work/empty" && fail "-C DIR wrote into the starting directory"
run --directory="$t"
[[ $status -eq 0 && -f $t/OUT/fms2.app ]] || fail "--directory=DIR did not run in DIR"
run -C "$work/missing"
[ "$status" -eq 1 ] || fail "-C to a missing directory exits $status"
grep -qxF "kalder: cannot change to $work/missing: No such file or directory" "$work/err" ||
  fail "-C missing: $(cat "$work/err")"
holds "$work/empty" && fail "-C missing touched files"

case=closed-output
t=$(tree closed-output)
status=0
(cd "$t" && "$kalder" >&- 2>&-) || status=$?
[ "$status" -eq 0 ] || fail "a run with standard output closed exits $status"
grep -q '^ARCMAN.ZIP' "$t/OUT/fms1.app" || fail "nothing delivered"
grep -q 'setting up\|Processing\|copied' "$t/OUT/fms1.app" && fail "screen text inside FMS1.APP"
grep -q 'setting up\|Processing' "$t/kalder.log" && fail "screen text inside kalder.log"

case=removed-directory
mkdir "$work/gone"
status=0
(cd "$work/gone" && rmdir "$work/gone" && "$kalder" >"$work/out" 2>"$work/err") || status=$?
[ "$status" -eq 1 ] || fail "a removed current directory exits $status"
grep -q "^kalder: cannot find the current directory: No such file or directory$" "$work/err" ||
  fail "removed directory: $(cat "$work/err")"

case=lock
t=$(tree lock)
printf 'kept\n' >"$t/kalder.lck"
exec 9<"$t/kalder.lck"
flock -x 9
cd "$t" || exit 1
run --no-wait
[ "$status" -eq 75 ] || fail "--no-wait with the lock taken exits $status"
grep -qxF "kalder: another run holds kalder.lck; nothing done" "$work/err" || fail "--no-wait: $(cat "$work/err")"
[[ ! -e kalder.log && ! -e OUT/fms1.app ]] || fail "--no-wait touched files"
# A run without --no-wait waits for the holder and then runs.
"$kalder" >"$work/waiting" 2>&1 &
waiter=$!
sleep 0.3
[ ! -e kalder.log ] || fail "the waiting run did not wait"
flock -u 9
exec 9<&-
wait "$waiter" || fail "the waiting run failed"
[ -f OUT/fms1.app ] || fail "the waiting run delivered nothing"
[ "$(cat kalder.lck)" = kept ] || fail "the lock file was changed"
cd "$work" || exit 1

case=unlockable
t=$(tree unlockable)
mkdir "$t/kalder.lck"
run -C "$t"
[ "$status" -eq 1 ] || fail "a lock file that cannot be opened exits $status"
grep -q "^kalder: cannot lock kalder.lck: " "$work/err" || fail "unlockable: $(cat "$work/err")"
[ ! -e "$t/kalder.log" ] || fail "unlockable touched files"

# A symbolic link under the lock's name is refused, never followed or created through.
case=linked-lock
t=$(tree linked-lock)
ln -s "$t/elsewhere.lck" "$t/kalder.lck"
printf 'target\n' >"$t/existing.lck"
for target in elsewhere.lck existing.lck; do
  ln -sfn "$t/$target" "$t/kalder.lck"
  run -C "$t"
  [ "$status" -eq 1 ] || fail "a lock file linked to $target exits $status"
  grep -qxF "kalder: cannot lock kalder.lck: Too many levels of symbolic links" "$work/err" ||
    fail "linked lock: $(cat "$work/err")"
done
[ ! -e "$t/elsewhere.lck" ] || fail "the lock was created through the link"
[ "$(cat "$t/existing.lck")" = target ] || fail "the link's target was changed"
[ ! -e "$t/kalder.log" ] || fail "a run with a linked lock touched files"

case=concurrent
t=$(tree concurrent)
for n in 1 2 3; do crlf "OLD$n.ZIP  older entry $n" >"$t/OUT/fms$n.app"; done
for _ in {1..10}; do "$kalder" -C "$t" >/dev/null 2>&1 & done
wait
count=$(series_count "$t/OUT")
[ "$count" -eq 13 ] || fail "ten runs at once left $count series members, not 13"
for n in 1 2 3; do
  grep -qx "OLD$n.ZIP  older entry $n"$'\r' "$t/OUT/fms$((n + 10)).app" 2>/dev/null ||
    fail "fms$n.app is not fms$((n + 10)).app after ten runs"
done

finish start-up
