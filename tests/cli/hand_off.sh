#!/usr/bin/env bash
# --hand-off with the built binary and real renames: the delivered TIC files and those that can
# never yield an entry move into the hand-off directory with their files, the others stay, a name
# the directory holds is not replaced; a directory that is missing, a file, the inbound itself or
# on another file system (/dev/shm, where it is one) stops the run with status 1. A kill between
# the delivery and the moves cannot be timed from here and is not tried.
#   tests/cli/hand_off.sh KALDER
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
use_binary "$1"
scratch_dir hand-off
run_out="$work/out"
run_err="$work/err"

# tree DIR: two TIC files whose files arrived, each with its file's Size and Crc lines; one whose
# file did not and one without a file line, neither with those lines (there are no bytes to take
# them from); a file no TIC file names; and an empty HAND beside IN.
tree() {
  new_tree "$1" "Hand-off BBS" AREA.CFG DL40
  crlf "AREA C:\FILES\UTIL UTILS" "Utility programs" "Code UTL" >"$1/AREA.CFG"
  head -c 912 /dev/zero >"$1/IN/arcman.zip"
  { crlf "Area UTILS" "File ARCMAN.ZIP" "Desc Archive manager" && tic_checks "$1/IN/arcman.zip"; } \
    >"$1/IN/TK000001.TIC"
  head -c 300 /dev/zero >"$1/IN/VIEWER.ZIP"
  { crlf "Area UTILS" "File VIEWER.ZIP" "Desc File viewer" && tic_checks "$1/IN/VIEWER.ZIP"; } \
    >"$1/IN/v90r31k2.tic"
  crlf "Area UTILS" "File LATER.ZIP" "Desc Not here yet" >"$1/IN/TK000003.TIC"
  crlf "Area UTILS" "Desc No file line" >"$1/IN/TK000004.TIC"
  echo "no TIC file names this" >"$1/IN/README.TXT"
  mkdir -p "$1/HAND"
}

# names DIR: the names DIR holds, sorted, on one line.
names() { entries "$1" -printf '%f\n' | LC_ALL=C sort | tr '\n' ' '; }

case="delivered and never TIC files move, the others stay"
t="$work/one"
tree "$t"
run_in "$t" --hand-off HAND --exit-status
expect_status 0
[ "$(names "$t/HAND")" = "TK000001.TIC TK000004.TIC VIEWER.ZIP arcman.zip v90r31k2.tic " ] ||
  fail "HAND holds: $(names "$t/HAND")"
[ "$(names "$t/IN")" = "README.TXT TK000003.TIC " ] || fail "IN holds: $(names "$t/IN")"
expect_screen "  TK000004.TIC handed on without an entry: no file line"
expect_log "  TK000004.TIC handed on without an entry: no file line"
! grep -qaF "TK000003.TIC" "$run_out" || fail "the waiting TIC file is told of"
[ -s "$t/OUT/fms1.app" ] || fail "nothing delivered"

case="a second run delivers nothing again"
run_in "$t" --hand-off HAND --exit-status
expect_status 3
[ "$(names "$t/IN")" = "README.TXT TK000003.TIC " ] || fail "IN holds: $(names "$t/IN")"

case="a name the hand-off directory still holds: the pair waits, and the dry run says so"
t="$work/two"
tree "$t"
echo "an earlier arrival, not yet tossed" >"$t/HAND/ARCMAN.zip"
cp -a "$t" "$work/two-dry"
run_in "$work/two-dry" --check --hand-off HAND
expect_screen ": no entry: the hand-off directory still holds ARCMAN.zip"
run_in "$t" --hand-off="$t/HAND" --exit-status
expect_status 0
expect_screen "  TK000001.TIC waits: the hand-off directory still holds ARCMAN.zip"
expect_log "  TK000001.TIC waits: the hand-off directory still holds ARCMAN.zip"
expect_screen "  2 TIC file(s) handed on to $t/HAND"
[ -f "$t/IN/arcman.zip" ] || fail "the file did not stay"
[ -f "$t/IN/TK000001.TIC" ] || fail "its TIC file did not stay"
[ "$(cat "$t/HAND/ARCMAN.zip")" = "an earlier arrival, not yet tossed" ] || fail "the earlier file was replaced"
! grep -qaF "Archive manager" "$t/OUT/fms1.app" || fail "the waiting pair was entered"
case="the name gone from the hand-off directory: the next run enters the pair"
rm "$t/HAND/ARCMAN.zip"
run_in "$t" --hand-off="$t/HAND" --exit-status
expect_status 0
grep -qaF "Archive manager" "$t/OUT/fms1.app" || fail "the pair was not entered"
{ [ -f "$t/HAND/arcman.zip" ] && [ -f "$t/HAND/TK000001.TIC" ]; } || fail "HAND holds: $(names "$t/HAND")"

case="a file that is not the one its TIC file describes waits, by size and by CRC-32"
t="$work/not-its"
tree "$t"
head -c 900 /dev/zero >"$t/IN/arcman.zip"
printf 'x%.0s' $(seq 300) >"$t/IN/VIEWER.ZIP"
cp -a "$t" "$work/not-its-dry"
run_in "$work/not-its-dry" --check --hand-off HAND
expect_screen ": no entry: arcman.zip is not its file (its size is 900 bytes, the TIC file says 912)"
run_in "$t" --hand-off HAND --exit-status
expect_status 3
expect_log "  TK000001.TIC waits: arcman.zip is not its file (its size is 900 bytes, the TIC file says 912)"
crc=$(printf 'x%.0s' $(seq 300) | tic_checks /dev/stdin | sed -n 's/^Crc \(.*\)\r$/\1/p')
expect_log "  v90r31k2.tic waits: VIEWER.ZIP is not its file (its CRC-32 is $crc, the TIC file says B5348FD2)"
[ "$(names "$t/HAND")" = "TK000004.TIC " ] || fail "HAND holds: $(names "$t/HAND")"

case="binkd's NAME.1: two TIC files of one name, each file entered once, with its own size"
t="$work/dup"
tree "$t"
head -c 500 /dev/urandom >"$t/IN/NODEDIFF.A23"
head -c 700 /dev/urandom >"$t/IN/NODEDIFF.A23.1"
{ crlf "Area UTILS" "File NODEDIFF.A23" "Desc Week one" && tic_checks "$t/IN/NODEDIFF.A23"; } \
  >"$t/IN/TK000011.TIC"
{ crlf "Area UTILS" "File NODEDIFF.A23" "Desc Week two" && tic_checks "$t/IN/NODEDIFF.A23.1"; } \
  >"$t/IN/TK000012.TIC"
run_in "$t" --hand-off HAND --exit-status
expect_status 0
[ "$(grep -caF "NODEDIFF.A23" "$t/OUT/fms1.app")" = 1 ] || fail "entries: $(cat "$t/OUT/fms1.app")"
grep -qaF "Week one" "$t/OUT/fms1.app" || fail "the first one is not entered"
expect_log "  TK000012.TIC waits: NODEDIFF.A23 is not its file (its size is 500 bytes, the TIC file says 700)"
{ [ -f "$t/IN/TK000012.TIC" ] && [ -f "$t/IN/NODEDIFF.A23.1" ]; } || fail "IN holds: $(names "$t/IN")"

case="two TIC files of one file without Size or Crc: one entry, the second handed on alone"
t="$work/dup2"
tree "$t"
head -c 500 /dev/urandom >"$t/IN/INFOPACK.ZIP"
crlf "Area UTILS" "File INFOPACK.ZIP" "Desc From the first uplink" >"$t/IN/TK000021.TIC"
crlf "Area UTILS" "File infopack.zip" "Desc From the second uplink" >"$t/IN/TK000022.TIC"
run_in "$t" --hand-off HAND --exit-status
expect_status 0
[ "$(grep -caF "INFOPACK.ZIP" "$t/OUT/fms1.app")" = 1 ] || fail "entries: $(cat "$t/OUT/fms1.app")"
expect_log "  TK000022.TIC handed on without an entry: its file went with TK000021.TIC"
{ [ -f "$t/HAND/TK000021.TIC" ] && [ -f "$t/HAND/TK000022.TIC" ] && [ -f "$t/HAND/INFOPACK.ZIP" ]; } ||
  fail "HAND holds: $(names "$t/HAND")"

case="a journal left by a run cut short is completed first, and the dry run says so"
t="$work/journal"
tree "$t"
mv "$t/IN/arcman.zip" "$t/HAND/"
printf '%s\n%s\n%s\t%s\n%s\t%s\n' "$t/HAND" "$t/IN" TK000001.TIC arcman.zip TK000003.TIC LATER.ZIP \
  >"$t/kalder.hof"
cp -a "$t" "$work/journal-dry"
run_in "$work/journal-dry" --check --hand-off HAND
expect_screen "  kalder.hof, left by a run cut short, is completed first:"
expect_screen "    TK000001.TIC handed on: a run cut short had moved its file"
expect_screen "    TK000003.TIC waits: its file left the hand-off directory"
[ -f "$work/journal-dry/kalder.hof" ] || fail "the dry run removed the journal"
run_in "$t" --hand-off HAND --exit-status
expect_status 0
grep -qxF "  TK000001.TIC handed on: a run cut short had moved its file" "$run_err" ||
  fail "standard error: $(cat "$run_err")"
expect_screen "  TK000001.TIC handed on: a run cut short had moved its file"
expect_log "  TK000001.TIC handed on: a run cut short had moved its file"
expect_log "  TK000003.TIC waits: its file left the hand-off directory"
[ ! -e "$t/kalder.hof" ] || fail "the journal stayed: $(cat "$t/kalder.hof")"
{ [ -f "$t/HAND/TK000001.TIC" ] && [ -f "$t/HAND/arcman.zip" ]; } || fail "HAND holds: $(names "$t/HAND")"
! grep -qaF "Archive manager" "$t/OUT/fms1.app" || fail "the completed pair was entered again"

case="the dry run lists the moves and changes nothing"
t="$work/three"
tree "$t"
run_in "$t" --check --hand-off HAND
expect_status 0
expect_screen "    TK000001.TIC and arcman.zip are moved there"
expect_screen "    TK000004.TIC is moved there alone, without an entry: no file line"
[ -z "$(names "$t/HAND")" ] || fail "the dry run moved: $(names "$t/HAND")"
run_in "$t" --check --hand-off IN
expect_status 3
expect_screen "Verdict: a run now goes no further than the settings (exit status 1): kalder: cannot use the hand-off directory IN: it is the inbound"

# refused GIVEN TEXT: the run with --hand-off GIVEN stops with status 1, TEXT on standard error
# after "kalder: cannot use the hand-off directory GIVEN: ", and the inbound and the series stay.
refused() {
  run_in "$t" --hand-off "$1"
  expect_status 1
  grep -qxF "kalder: cannot use the hand-off directory $1: $2" "$run_err" ||
    fail "standard error: $(cat "$run_err")"
  [ -z "$(names "$t/OUT")" ] || fail "the output directory holds: $(names "$t/OUT")"
  [ "$(names "$t/IN")" = "README.TXT TK000001.TIC TK000003.TIC TK000004.TIC VIEWER.ZIP arcman.zip v90r31k2.tic " ] ||
    fail "IN holds: $(names "$t/IN")"
}
t="$work/four"
tree "$t"
case="a missing directory"
refused NOWHERE "No such file or directory"
[ ! -e "$t/kalder.log" ] || fail "a log was written"
case="a file"
refused kalder.cfg "Not a directory"
case="the output directory"
refused OUT "it is the output directory"
case="the inbound"
refused IN "it is the inbound"
expect_log "kalder: cannot use the hand-off directory IN: it is the inbound"
case="another file system"
if [ "$(stat -c %d /dev/shm 2>/dev/null)" != "$(stat -c %d "$t/IN")" ] && [ -d /dev/shm ]; then
  refused /dev/shm "it is not on the inbound's file system"
else
  echo "hand_off: /dev/shm is on the inbound's file system here; that case skipped"
fi

case="a backlog of 2,000 pairs and a 1,000-area file: one run enters and hands on every pair"
t="$work/backlog"
new_tree "$t" "Backlog BBS" AREA.CFG DL44
for k in $(seq 1 1000); do crlf "AREA C:\FILES\A$k TAG$k" "  1:2/3 PASSWORD" "Code C$((k % 10))$((k % 7))"; done \
  >"$t/AREA.CFG"
printf 'one of many files of a week offline\n' >"$work/backlog.bytes"
checks=$(tic_checks "$work/backlog.bytes")
for n in $(seq 1 2000); do
  printf 'one of many files of a week offline\n' >"$t/IN/BL$n.ZIP"
  printf 'Area TAG%d\r\nFile BL%d.ZIP\r\nDesc Backlog file %d\r\n%s\r\n' "$((n % 1000 + 1))" "$n" "$n" \
    "$checks" >"$t/IN/TK$(printf '%06d' "$n").TIC"
done
mkdir -p "$t/HAND"
run_in "$t" --skip-empty --hand-off HAND --exit-status
expect_status 0
[ "$(grep -ac '^BL[0-9]*\.ZIP ' "$t/OUT/fms1.app")" = 2000 ] || fail "entries: $(grep -ac '^BL' "$t/OUT/fms1.app")"
[ "$(entries "$t/HAND" | wc -l)" = 4000 ] || fail "HAND holds $(entries "$t/HAND" | wc -l) names"
[ -z "$(entries "$t/IN")" ] || fail "IN still holds $(entries "$t/IN" | wc -l) names"
expect_screen "  2000 TIC file(s) handed on to HAND"
grep -qaF "Backlog file 2000" "$t/OUT/fms1.app" || fail "the last pair has no entry"
! grep -qaF " ..." "$t/OUT/fms1.app" || fail "an area code was not found"

case="--skip-empty with nothing to deliver still hands on the never TIC files, and only those"
t="$work/idle"
tree "$t"
rm "$t/IN/arcman.zip" "$t/IN/VIEWER.ZIP"
: >"$t/kalder.lck"
crlf "OLD.ZIP      100  01-01-94  Older entry" >"$t/OUT/fms1.app"
run_in "$t" --skip-empty --hand-off HAND --exit-status
expect_status 0
[ "$(names "$t/HAND")" = "TK000004.TIC " ] || fail "HAND holds: $(names "$t/HAND")"
[ "$(names "$t/IN")" = "README.TXT TK000001.TIC TK000003.TIC v90r31k2.tic " ] ||
  fail "IN holds: $(names "$t/IN")"
[ "$(cat "$run_out")" = "  TK000004.TIC handed on without an entry: no file line
  1 TIC file(s) handed on to HAND
kalder: no TIC file with its file in the inbound; nothing done" ] || fail "screen: $(cat "$run_out")"
[ ! -e "$t/kalder.log" ] || fail "a log was written"
[ "$(names "$t/OUT")" = "fms1.app " ] || fail "OUT holds: $(names "$t/OUT")"
if [ -e "$t/ticlist.txt" ] || [ -e "$t/FMS1.APP" ]; then fail "work files were made"; fi

finish "hand-off"
