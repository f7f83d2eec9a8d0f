#!/usr/bin/env bash
# kalder --check, the dry run, through the built binary: the tree it looks at is the same
# afterwards (every file's bytes and modification time, no new file), the entries it shows are
# the ones a run that follows delivers, and its exit status says whether a run would deliver.
#   check.sh path/to/kalder path/to/examples/bbs
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
use_binary "$1"
demo=$(realpath "$2")
scratch_dir check
run_out=$work/out run_err=$work/err

# Every path below $1 with its size, modification time and mode, and every file's checksum.
snapshot() {
  (cd "$1" && find . -printf '%p %s %T@ %m\n' | LC_ALL=C sort &&
    find . -type f -exec md5sum {} + | LC_ALL=C sort)
}

# Runs the dry run in $1 with the further arguments; status, out and err as it left them.
check() {
  local tree=$1
  shift
  snapshot "$tree" >"$work/before"
  run_in "$tree" --check "$@"
  snapshot "$tree" >"$work/after"
  cmp -s "$work/before" "$work/after" || fail "the dry run changed the tree: $(diff "$work/before" "$work/after" | head -5)"
}

# The entry lines of the report, and of the delivered fms1.app, entry dates masked.
# The report writes a byte that is not printable ASCII as \xNN, decoded here; no fixture holds a
# literal backslash followed by x.
shownEntries() { sed -n 's/^    |//p' "$work/out" | perl -pe 's/\\x([0-9A-F]{2})/chr(hex($1))/ge' | mask_dates; }
# Nothing when the run delivered nothing: the comparison that follows tells.
deliveredEntries() {
  local delivered
  delivered=$(fms1_in "$1/OUT" | head -n 1)
  [ -z "$delivered" ] || tr -d '\r' <"$delivered" | mask_dates
}

# The dry run's entries against a real run's that follows it.
sameAsRun() {
  local tree=$1
  shift
  shownEntries >"$work/shown"
  (cd "$tree" && "$kalder" "$@" >/dev/null 2>&1) || fail "the run after the dry run failed"
  deliveredEntries "$tree" >"$work/delivered"
  [ -s "$work/shown" ] || fail "the dry run showed no entry"
  cmp -s "$work/shown" "$work/delivered" ||
    fail "entries differ from the run's: $(diff "$work/shown" "$work/delivered" | head -6)"
}

case=demo
cp -R "$demo" "$work/demo"
check "$work/demo"
[ "$status" -eq 0 ] || fail "exits $status: $(cat "$work/err")"
[ -s "$work/err" ] && fail "wrote to standard error: $(cat "$work/err")"
LC_ALL=C grep -q '[^ -~]' "$work/out" && fail "the report is not ASCII text"
grep -qxF 'Verdict: a run now delivers 7 entries to .\OUT as fms1.app' "$work/out" ||
  fail "verdict: $(grep Verdict "$work/out")"
grep -qxF '  the rotation renames, each to the next number: fms1.app, fms2.app' "$work/out" ||
  fail "no rotation in the report"
grep -qxF '  TK230006.TIC  file GAMEPAK.ZIP: no entry: its file has not arrived' "$work/out" ||
  fail "no reason for TK230006.TIC"
grep -qF 'the area tag "BBSADS" is not in the area file' "$work/out" || fail "no unknown area tag"
sameAsRun "$work/demo"

# TIC files as current processors write them: several description lines, no checksum line, long
# file names, htick's names.
field() {
  local t="$work/$1"
  new_tree "$t" "Field BBS" TICK.CFG DL44
  crlf "AREA C:\FILES\UTIL UTILS" "Utility programs" "Code UTL" >"$t/TICK.CFG"
  crlf "Area UTILS" "File ARCMAN.ZIP" "Desc Archive manager   " "Desc " \
    "Desc   for all kinds of archives  " "Crc 0" >"$t/IN/TK000001.TIC"
  crlf "Area UTILS" "File VIEWER.ZIP" "Desc Cut short, no checksum line" >"$t/IN/TK000002.TIC"
  crlf "Area UTILS" "File mystic_a49_linux64.zip" "Desc Too long for DOS" >"$t/IN/TK000003.TIC"
  crlf "Area NEWS" "File NEWS.TXT" "Desc From htick" "Desc second line" >"$t/IN/v90r31k2.tic"
  crlf "Area UTILS" "File GONE.ZIP" "Desc Never came" >"$t/IN/TK000004.TIC"
  crlf "Area UTILS" "File LONG.ZIP" >"$t/IN/longname1.tic"
  crlf "Area UTILS" "File CAFE.TXT" $'Desc Caf\x82 menu \xB0\xB1\xB2' >"$t/IN/TK000005.TIC"
  head -c 10 /dev/zero >"$t/IN/CAFE.TXT"
  head -c 912 /dev/zero >"$t/IN/ARCMAN.ZIP"
  head -c 9120 /dev/zero >"$t/IN/VIEWER.ZIP"
  head -c 100 /dev/zero >"$t/IN/mystic_a49_linux64.zip"
  head -c 50 /dev/zero >"$t/IN/NEWS.TXT"
  echo "$t"
}

case=field
t=$(field field)
check "$t"
[ "$status" -eq 0 ] || fail "exits $status"
grep -qxF '  TK000003.TIC  area UTILS  file MYSTIC_A49_LINUX64.ZIP: no entry: a name no DOS listing holds' "$work/out" ||
  fail "no reason for the long name"
grep -qxF '  V90R31K2.TIC  skipped: its name does not begin with TK (--all-tic reads it)' "$work/out" ||
  fail "htick's name not skipped"
grep -qxF '  longname1.tic  skipped: a name no DOS listing holds' "$work/out" || fail "long TIC name not named"
grep -qF 'Caf\x82 menu \xB0\xB1\xB2' "$work/out" || fail "code page 437 bytes not shown as \\xNN"
LC_ALL=C grep -q '[^ -~]' "$work/out" && fail "the report is not ASCII text"
sameAsRun "$t"

case=field-all-tic
t=$(field field-all-tic)
check "$t" --all-tic
[ "$status" -eq 0 ] || fail "exits $status"
grep -qF '  V90R31K2.TIC  area NEWS  file NEWS.TXT: an entry; the area tag "NEWS"' "$work/out" ||
  fail "--all-tic did not read htick's name"
sameAsRun "$t" --all-tic

case=full-series
t=$(field full-series)
for n in $(seq 1 51); do crlf "OLD$n.ZIP" >"$t/OUT/fms$n.app"; done
check "$t"
[ "$status" -eq 3 ] || fail "a full series exits $status"
grep -qF 'the series is full (fms1.app to fms51.app)' "$work/out" || fail "no full series"
grep -q '^Verdict: a run now writes 3 entries but does not deliver them' "$work/out" ||
  fail "verdict: $(grep Verdict "$work/out")"

case=no-entry
t=$(field no-entry)
rm "$t"/IN/*.ZIP "$t"/IN/*.TXT
check "$t" -C "$t"
[ "$status" -eq 3 ] || fail "no entry exits $status"
grep -qxF 'Verdict: a run now ends with the failure report: none of the 5 TIC file(s) yields an entry' "$work/out" ||
  fail "verdict: $(grep Verdict "$work/out")"

case=bad-width
t=$(field bad-width)
settings "Field BBS" TICK.CFG DL47 >"$t/kalder.cfg"
check "$t"
[ "$status" -eq 3 ] || fail "a bad width exits $status"
grep -qxF 'Verdict: a run now ends with the Dlerror report: line 5 "DL47" is not DL40 to DL46' "$work/out" ||
  fail "verdict: $(grep Verdict "$work/out")"

case=missing-area-file
t=$(field missing-area-file)
rm "$t/TICK.CFG"
check "$t" --no-wait
[ "$status" -eq 3 ] || fail "a missing area file exits $status"
grep -qxF "Verdict: a run now ends with the report of error 53: the area file .\TICK.CFG ($t/TICK.CFG) was not found" "$work/out" ||
  fail "verdict: $(grep Verdict "$work/out")"
grep -qxF "  warning: line 3: the area file \".\\TICK.CFG\" does not exist: $t/TICK.CFG (missing)" "$work/out" ||
  fail "no warning of the missing area file"
grep -qxF '  no warnings' "$work/out" && fail "'no warnings' beside a missing area file"
grep -qF 'is delivered as the new fms1.app' "$work/out" && fail "section 3 claims a delivery the run does not make"
grep -qxF '  nothing is delivered: the run ends before the delivery (see the verdict)' "$work/out" ||
  fail "section 3 does not say that nothing is delivered"

case=missing-settings
mkdir "$work/empty"
check "$work/empty"
[ "$status" -eq 3 ] || fail "no settings file exits $status"
grep -q '^Verdict: a run now ends with the report of error 53: the settings file ' "$work/out" ||
  fail "verdict: $(grep Verdict "$work/out")"

# With --no-wait, another run holding the lock does not hold the dry run up: it is reported.
case=lock-held
t=$(field lock-held)
: >"$t/kalder.lck"
exec 9<"$t/kalder.lck"
flock -x 9
check "$t" --no-wait
[ "$status" -eq 0 ] || fail "the dry run beside a held lock exits $status: $(cat "$work/err")"
grep -qxF '  warning: kalder.lck: a run is going now: this report may be overtaken' "$work/out" ||
  fail "no warning of the run that is going now"
flock -u 9
exec 9<&-
check "$t"
grep -qF 'a run is going now' "$work/out" && fail "a lock let go is still reported as held"
flock -n "$t/kalder.lck" true || fail "the dry run kept the lock"

# A log the run could not open ends the dry run as it ends a run.
case=log
t=$(field log)
mkdir "$t/kalder.log"
check "$t"
[ "$status" -eq 1 ] || fail "a log that cannot be opened exits $status"
grep -q '^kalder: cannot write its log .\\kalder.log: ' "$work/err" || fail "log: $(cat "$work/err")"

# A program file too large for a DOS listing is named so; the run that follows agrees.
case=too-large
t=$(field too-large)
truncate -s 1000000000 "$t/IN/ARCMAN.ZIP"
check "$t"
[ "$status" -eq 0 ] || fail "exits $status"
grep -qxF '  TK000001.TIC  area UTILS  file ARCMAN.ZIP: no entry: its file is too large for a DOS listing (1000000000 bytes; 999999999 at most)' "$work/out" ||
  fail "the large file is not named: $(grep TK000001 "$work/out")"
grep -qF 'ARCMAN.ZIP: no entry: its file has not arrived' "$work/out" && fail "the large file is taken as not arrived"
sameAsRun "$t"

# A report that cannot be written whole: exit status 1 and the reason, nothing else.
case=report-full
t=$(field report-full)
status=0
(cd "$t" && exec "$kalder" --check >/dev/full 2>"$work/err") || status=$?
[ "$status" -eq 1 ] || fail "--check >/dev/full exits $status"
[ "$(cat "$work/err")" = "kalder: cannot write the report: No space left on device" ] ||
  fail "standard error: $(cat "$work/err")"
[ -e "$t/kalder.log" ] && fail "the dry run wrote a log"

# Writes of the report interrupted by a signal are made again: the report arrives whole.
case=report-interrupted
if command -v strace >/dev/null && [ -z "${KALDER_EMULATOR:-}" ]; then
  t=$(field report-interrupted)
  check "$t"
  cp "$work/out" "$work/undisturbed"
  status=0
  # LeakSanitizer cannot run under a tracer. strace only names the report's file, to trace the
  # writes to it.
  # shellcheck disable=SC2094
  (cd "$t" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" exec strace -f -qq \
    -o "$work/trace" -P "$work/report" -e trace=write -e inject=write:error=EINTR:when=1+2 \
    "$kalder" --check >"$work/report" 2>"$work/err") || status=$?
  [ "$status" -eq 0 ] || fail "an interrupted report exits $status: $(cat "$work/err")"
  grep -qF 'EINTR' "$work/trace" || fail "no write of the report was interrupted"
  # The free space may change between the two.
  cmp -s <(grep -v ' bytes free$' "$work/undisturbed") <(grep -v ' bytes free$' "$work/report") ||
    fail "the interrupted report differs: $(diff "$work/undisturbed" "$work/report" | head -4)"
fi

# Root in a directory of another user is told to check as that user.
case=root
if [ "$(id -u)" -eq 0 ]; then
  t=$(field root)
  chown 65534 "$t"
  owner=$(getent passwd 65534 | cut -d: -f1) || true
  [ -n "$owner" ] || owner="'#65534'"
  check "$t"
  grep -qF "  warning: made by root, who passes every permission check: $t belongs to " "$work/out" ||
    fail "no warning to root"
  grep -qF "check as them: sudo -u $owner kalder --check -C $t" "$work/out" || fail "no command to check as $owner"
  chown 0 "$t"
  check "$t"
  grep -qF 'made by root' "$work/out" && fail "root warned in its own directory"
fi

# A dry run and a run on identical copies agree: the dry run exits 0 where the run (with
# --exit-status) delivers and exits 0, and 3 where the run does not deliver (exit status 1 when
# it cannot take the lock, 3 otherwise). A lock the run cannot take gives both the same reason.
agree() {
  local name=$1 plant=$2 run_status=$3
  case=agree-$name
  local dry run_tree
  dry=$(field "agree-$name-dry")
  run_tree=$(field "agree-$name-run")
  "$plant" "$dry"
  "$plant" "$run_tree"
  check "$dry"
  local dry_status=$status
  cp "$work/out" "$work/dry-out"
  run_in "$run_tree" --exit-status
  [ "$status" -eq "$run_status" ] || fail "the run exits $status, expected $run_status: $(cat "$work/err")"
  if [ "$run_status" -eq 0 ]; then
    [ "$dry_status" -eq 0 ] || fail "the dry run exits $dry_status where the run delivers"
  else
    [ "$dry_status" -eq 3 ] || fail "the dry run exits $dry_status where the run exits $run_status"
  fi
  local reason
  reason=$(sed -n 's/^kalder: cannot lock kalder.lck: //p' "$work/err")
  [ "$run_status" -ne 1 ] || [ -n "$reason" ] || fail "the run gives no reason: $(cat "$work/err")"
  if [ -n "$reason" ]; then
    grep -qxF "Verdict: a run now ends before it starts: cannot lock kalder.lck: $reason" "$work/dry-out" ||
      fail "the dry run's verdict is not the run's '$reason': $(grep Verdict "$work/dry-out")"
  fi
  return 0
}
plant_nothing() { :; }
plant_lock_directory() { mkdir "$1/kalder.lck"; }
plant_lock_link() { ln -s kalder.cfg "$1/kalder.lck"; }
plant_no_area_file() { rm "$1/TICK.CFG"; }
plant_full_series() { for n in $(seq 1 51); do crlf "OLD$n.ZIP" >"$1/OUT/fms$n.app"; done; }
plant_no_output_directory() { rm -r "$1/OUT"; }
agree clean plant_nothing 0
agree lock-directory plant_lock_directory 1
agree lock-link plant_lock_link 1
agree no-area-file plant_no_area_file 3
agree full-series plant_full_series 3
agree no-output-directory plant_no_output_directory 3

# An output directory on a file system too small for the copy: a tmpfs of 16 KiB, filled up
# (root is needed to mount it; skipped otherwise).
mounts=()
unmount_all() {
  local mounted
  for mounted in "${mounts[@]}"; do umount "$mounted" 2>/dev/null; done
  rm -rf "$work"
}
trap unmount_all EXIT
plant_full_output() {
  mount -t tmpfs -o size=16k kalder-full "$1/OUT" 2>/dev/null || return 1
  mounts+=("$1/OUT")
  dd if=/dev/zero of="$1/OUT/filler" bs=4k 2>/dev/null || true
}
if [ "$(id -u)" -eq 0 ] && mkdir -p "$work/mount-probe/OUT" && plant_full_output "$work/mount-probe"; then
  agree full-output plant_full_output 3
  grep -qF 'does not fit in the' "$work/dry-out" || fail "no word of the copy that does not fit"
else
  echo "check: a tmpfs cannot be mounted here (root is needed); the full output case is skipped"
fi
# An output directory on ramfs, which counts no blocks: its room is not known, so it is no reason
# to think the copy does not fit; the run delivers.
plant_ramfs_output() {
  mount -t ramfs kalder-ramfs "$1/OUT" 2>/dev/null || return 1
  mounts+=("$1/OUT")
}
if [ "$(id -u)" -eq 0 ] && mkdir -p "$work/ramfs-probe/OUT" && plant_ramfs_output "$work/ramfs-probe"; then
  agree ramfs-output plant_ramfs_output 0
  grep -qF "the free space of the output directory's file system is not known" "$work/dry-out" ||
    fail "ramfs: $(grep -F 'the copy takes' "$work/dry-out")"
  grep -qF 'warning: the copy' "$work/dry-out" && fail "ramfs: a warning of the room"
else
  echo "check: a ramfs cannot be mounted here (root is needed); the ramfs output case is skipped"
fi

# A working directory of 4,079 bytes, near the longest path the system takes: the run works in
# it by its open directories, and the dry run says what it does.
case=deep
deep_tree() {
  local path=$work/$1 step
  step=$(printf 'd%.0s' $(seq 1 200))
  mkdir -p "$path"
  while [ $((${#path} + 201)) -lt 4079 ]; do path=$path/$step; done
  path=$path/$(printf 'e%.0s' $(seq 1 $((4079 - ${#path} - 1))))
  mkdir -p "$path"
  cp -r "$(field "$1-field")/." "$path"
  echo "$path"
}
deep_dry=$(deep_tree deep-dry)
deep_run=$(deep_tree deep-run)
[ ${#deep_dry} -eq 4079 ] || die "the deep tree is ${#deep_dry} bytes long"
check "$deep_dry"
[ "$status" -eq 0 ] || fail "the dry run in a deep directory exits $status: $(cat "$work/err")"
sameAsRun "$deep_run" --exit-status

# A lock file a run cannot open: the run's reason, and nothing of a run that never starts.
case=lock-directory
t=$(field lock-directory)
mkdir "$t/kalder.lck"
check "$t"
[ "$status" -eq 3 ] || fail "a lock directory exits $status"
grep -qxF 'Verdict: a run now ends before it starts: cannot lock kalder.lck: Is a directory' "$work/out" ||
  fail "verdict: $(grep Verdict "$work/out")"
grep -q '^    |' "$work/out" && fail "entries shown for a run that ends before it starts"
grep -qF 'is delivered as the new fms1.app' "$work/out" && fail "a delivery claimed for a run that ends before it starts"
[ -s "$work/err" ] && fail "wrote to standard error: $(cat "$work/err")"

case=arguments
check "$work/empty" --bogus
[ "$status" -eq 2 ] || fail "--check --bogus exits $status"
check "$work/empty" --help
[ "$status" -eq 2 ] || fail "--check --help exits $status"
check "$work/empty" -C "$work/missing"
[ "$status" -eq 1 ] || fail "--check -C to a missing directory exits $status"

finish dry-run
