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
grep -qxF 'Verdict: a run now ends with the failure form: none of the 5 TIC file(s) yields an entry' "$work/out" ||
  fail "verdict: $(grep Verdict "$work/out")"

case=bad-width
t=$(field bad-width)
settings "Field BBS" TICK.CFG DL47 >"$t/kalder.cfg"
check "$t"
[ "$status" -eq 3 ] || fail "a bad width exits $status"
grep -qxF 'Verdict: a run now ends with the description-length report: line 5 "DL47" is not DL40 to DL46' "$work/out" ||
  fail "verdict: $(grep Verdict "$work/out")"

case=missing-area-file
t=$(field missing-area-file)
rm "$t/TICK.CFG"
check "$t" --no-wait
[ "$status" -eq 3 ] || fail "a missing area file exits $status"
grep -qxF "Verdict: a run now ends with the report of error 53 (file not found): the area file $t/TICK.CFG" "$work/out" ||
  fail "verdict: $(grep Verdict "$work/out")"

case=missing-settings
mkdir "$work/empty"
check "$work/empty"
[ "$status" -eq 3 ] || fail "no settings file exits $status"
grep -q '^Verdict: a run now ends with the report of error 53 (file not found): the settings file ' "$work/out" ||
  fail "verdict: $(grep Verdict "$work/out")"

# Another run holding the lock does not hold the dry run up.
case=lock-held
t=$(field lock-held)
: >"$t/kalder.lck"
exec 9<"$t/kalder.lck"
flock -x 9
check "$t" --no-wait
[ "$status" -eq 0 ] || fail "the dry run beside a held lock exits $status: $(cat "$work/err")"
flock -u 9
exec 9<&-

# A log the run could not open ends the dry run as it ends a run.
case=log
t=$(field log)
mkdir "$t/kalder.log"
check "$t"
[ "$status" -eq 1 ] || fail "a log that cannot be opened exits $status"
grep -q '^KALDER cannot write its log .\\kalder.log: ' "$work/err" || fail "log: $(cat "$work/err")"

case=arguments
check "$work/empty" --bogus
[ "$status" -eq 2 ] || fail "--check --bogus exits $status"
check "$work/empty" --help
[ "$status" -eq 2 ] || fail "--check --help exits $status"
check "$work/empty" -C "$work/missing"
[ "$status" -eq 1 ] || fail "--check -C to a missing directory exits $status"

finish dry-run
