#!/usr/bin/env bash
# The built binary's start: its command line, -C, closed standard descriptors, a screen whose
# reader goes away, the delivered member's mode under the umask, a removed current directory, and
# the run lock that keeps two runs in one directory apart.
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

# The screen's own lines: the title, its art and the progress lines. The log repeats the report
# lines ("copied to", "successfully completed"), so they are not among them.
screen_only=('KALDER is setting up, please hold' 'Processing now, please hold' '█' 'file(s) copied')

# no_screen_text FILE: FILE holds none of the screen's own lines.
no_screen_text() {
  local line
  for line in "${screen_only[@]}"; do
    grep -qaF -- "$line" "$1" && fail "$(basename "$1") holds the screen's '$line'"
  done
  return 0
}

# last_run LOG: the log's section of its last run, from its date line on, CRs dropped.
last_run() {
  tr -d '\r' <"$1" | awk '/^[0-9][0-9]-[0-9][0-9]-[0-9]{4} /{s=""} {s=s $0 "\n"} END{printf "%s", s}'
}

# delivered DIR: the run in DIR delivered ARCMAN.ZIP's entry as OUT/fms1.app and logged its success
# as the last run's; the log and the member hold no screen text.
delivered() {
  grep -q '^ARCMAN.ZIP' "$1/OUT/fms1.app" 2>/dev/null || fail "OUT/fms1.app was not delivered"
  last_run "$1/kalder.log" | grep -qxF '  KALDER run successfully completed' ||
    fail "the log's last run lacks the success line: $(last_run "$1/kalder.log" | tail -3)"
  [ ! -e "$1/OUT/fms1.app" ] || no_screen_text "$1/OUT/fms1.app"
  no_screen_text "$1/kalder.log"
}

# Runs with standard descriptors closed: the files the run opens first (the lock, the log) take
# the lowest free descriptors, so a descriptor left closed would carry the screen into them. The
# lock file stays as it was, empty or with the bytes it held.
for shut in '1 2' '0 1 2' '1' '2'; do
  for lock in none old; do
    case="closed $shut, lock $lock"
    t=$(tree "closed-${shut// /}-$lock")
    [ "$lock" = none ] || printf 'old lock bytes\n' >"$t/kalder.lck"
    cp -p "$t/kalder.lck" "$work/lck-before" 2>/dev/null || : >"$work/lck-before"
    status=0
    case $shut in
      '1 2') "$kalder" -C "$t" >&- 2>&- || status=$? ;;
      '0 1 2') "$kalder" -C "$t" <&- >&- 2>&- || status=$? ;;
      '1') "$kalder" -C "$t" >&- 2>/dev/null || status=$? ;;
      '2') "$kalder" -C "$t" >/dev/null 2>&- || status=$? ;;
    esac
    [ "$status" -eq 0 ] || fail "exits $status"
    cmp -s "$work/lck-before" "$t/kalder.lck" || fail "kalder.lck changed: $(head -c 80 "$t/kalder.lck" | tr -c ' -~' .)"
    delivered "$t"
  done
done

# A screen whose reader goes away: the writes fail (EPIPE, no SIGPIPE that would end the run
# half-way), and the run goes on to deliver. The reader that is gone before the run starts makes
# sure the writes fail; `true` and `head -c 1` go while the run writes, or before. The run starts
# with SIGPIPE's default action, whatever the test was started with.
for reader in true 'head -c 1' gone; do
  case="screen reader $reader"
  t=$(tree "reader-${reader// /}")
  rm -f "$work/status"
  case $reader in
    true) (env --default-signal=PIPE "$kalder" -C "$t" 2>"$work/err" || echo $? >"$work/status") | true ;;
    'head -c 1')
      (env --default-signal=PIPE "$kalder" -C "$t" 2>"$work/err" || echo $? >"$work/status") |
        head -c 1 >/dev/null
      ;;
    gone)
      exec {screen}> >(exec true)
      wait $!
      env --default-signal=PIPE "$kalder" -C "$t" 1>&"$screen" 2>"$work/err" || echo $? >"$work/status"
      exec {screen}>&-
      ;;
  esac
  [ ! -e "$work/status" ] || fail "exits $(cat "$work/status"): $(cat "$work/err")"
  delivered "$t"
done

# The delivered member is made with mode 0666 less the umask, as any file the run creates.
for row in '022 644' '077 600' '027 640' '002 664'; do
  read -r mask mode <<<"$row"
  case="umask $mask"
  t=$(tree "umask-$mask")
  status=0
  (umask "$mask" && exec "$kalder" -C "$t" >/dev/null 2>"$work/err") || status=$?
  [ "$status" -eq 0 ] || fail "exits $status: $(cat "$work/err")"
  got=$(stat -c %a "$t/OUT/fms1.app" 2>/dev/null) || got=missing
  [ "$got" = "$mode" ] || fail "OUT/fms1.app has mode $got, not $mode"
done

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
  grep -qxF "kalder: cannot lock kalder.lck: it is a symbolic link, which a run never follows (Too many levels of symbolic links)" "$work/err" ||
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
