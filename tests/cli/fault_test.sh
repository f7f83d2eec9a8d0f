#!/usr/bin/env bash
# Whole runs of the real binary under faults. After each: the screen and the log carry the report,
# the inbound directory is untouched, the series in the output directory has lost no member, no
# partial fms1.app is there, and .\FMS1.APP holds the entries written before the failure.
#   fault_test.sh path/to/kalder
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
use_binary "$1"
scratch_dir fault
tree=

tic() {  # tic NAME AREA FILE DESC [checksum keyword]
  crlf "Created by a TIC processor 1.9" "File $3" "Area $2" "Areadesc Some area" "Desc $4" \
    "From 1:123/4" "Origin 1:1/0" "${5:-Crc} 5A0C93E1" "Seenby 1:1/0" >"$tree/IN/$1"
}

setup() {  # a fresh tree: settings, area file, three TIC files with programs, fms1-3.app
  case=$1
  tree="$work/$case"
  run_dir=$tree run_out=$tree.screen run_err=$tree.err
  new_tree "$tree" "Fault BBS" KALDER.ARE DL40 "fault test"
  crlf 'AREA D:\FILES\UTIL UTILS' "  1:123/45 PASSWORD" "Code UTL" >"$tree/KALDER.ARE"
  printf 'first program\n' >"$tree/IN/FIRST.ZIP"
  printf 'second program\n' >"$tree/IN/SECOND.ZIP"
  printf 'third program\n' >"$tree/IN/THIRD.ZIP"
  tic TK000001.TIC UTILS FIRST.ZIP "The first file of the run"
  tic TK000002.TIC UTILS SECOND.ZIP "The second file of the run"
  tic TK000003.TIC UTILS THIRD.ZIP "The third file of the run"
  for n in 1 2 3; do crlf "OLD$n.ZIP      100  01-01-94  Older entry $n" >"$tree/OUT/fms$n.app"; done
}

# The sums of the inbound files; none when there is no inbound directory.
inbound_sums() { (cd "$tree" && find IN -type f -exec md5sum {} + 2>/dev/null | sort) || true; }

snapshot() {
  inbound_sums >"$tree.in"
  series_count "$tree/OUT" >"$tree.count"
}

nothing_lost() {
  inbound_sums | cmp -s - "$tree.in" || fail "the inbound directory changed"
  [ "$(series_count "$tree/OUT")" -ge "$(cat "$tree.count")" ] || fail "the series lost a member"
  holds "$tree/OUT" -iname '.fms1*' && fail "a temporary copy was left in OUT"
  if [ "${1:-}" = undelivered ]; then
    holds "$tree/OUT" -iname fms1.app && fail "a fms1.app was delivered by a failed run"
  fi
  return 0
}

# 1. A link to a full disk under the entry file's name is replaced by a new file: nothing is
#    written through it, and the run delivers.
setup entry-linked-to-full-disk
ln -s /dev/full "$tree/FMS1.APP"
run
expect_status 0; expect_log "  KALDER run successfully completed"
if [ ! -f "$tree/FMS1.APP" ] || [ -L "$tree/FMS1.APP" ]; then fail "FMS1.APP is still a link"; fi

# 2. The log fills up after its header (a file size limit of 4096 bytes, met while the summary
#    is written): the failing write is reported as a device error, the report's own log lines
#    are skipped, and the run still ends with status 0.
setup log-full-after-header
head -c 4000 /dev/zero | tr '\0' 'x' >"$tree/kalder.log"
snapshot
status=0
(cd "$tree" && trap '' XFSZ && ulimit -f 4 && "$kalder" >"$tree.screen" 2>"$tree.err") || status=$?
expect_status 0; expect_screen " Error 57"
[ "$(stat -c %s "$tree/kalder.log")" -le 4096 ] || fail "the log grew past its limit"
nothing_lost

# 3. The log cannot be written at all: status 1, a message, nothing else touched.
setup log-unwritable
ln -s /dev/full "$tree/kalder.log"
snapshot; run
expect_status 1
grep -qF 'kalder: cannot write its log .\kalder.log: No space left on device' "$tree.err" ||
  fail "standard error lacks the log message"
[ -e "$tree/ticlist.txt" ] && fail "the run went on without its log"
nothing_lost

# 4. A work file cannot be created (a directory in its place): report 75.
setup entry-is-directory
mkdir "$tree/FMS1.APP"
snapshot; run
expect_status 0; expect_screen " Error 75"; expect_log "  Error 75 "
nothing_lost undelivered

# 5. The output directory is missing: the entries stay in .\FMS1.APP, nothing is lost.
setup output-missing
rm -rf "$tree/OUT"
snapshot; run
expect_status 0; expect_screen '  .\FMS1.APP was not copied to .\OUT'
grep -q 'The first file of the run' "$tree/FMS1.APP" || fail ".\\FMS1.APP lacks the entries"

# 6. The inbound directory is missing: no TIC files, the failure form.
setup inbound-missing
rm -rf "$tree/IN"; mkdir "$tree/IN.gone"
snapshot; run
expect_status 0; expect_screen "  KALDER runtime error occured."; expect_screen "File not found"

# 7. The settings file is missing (53, settings) or empty (62): nothing is touched.
setup settings-missing
rm "$tree/kalder.cfg"
snapshot; run
expect_status 0; expect_screen "    KALDER could not find the KALDER.CFG file.     "
[[ $(entries "$tree/OUT" ! -name '.*' | wc -l) = 3 && -e $tree/OUT/fms1.app ]] || fail "the series moved"
nothing_lost

setup settings-empty
: >"$tree/kalder.cfg"
snapshot; run
expect_status 0; expect_screen "  Error Number  62 "
[ -e "$tree/OUT/fms1.app" ] || fail "the series moved"

# 8. The area file is missing (53, area file), its directory is missing (76), or it is the
#    entry file itself (55).
setup area-missing
rm "$tree/KALDER.ARE"
snapshot; run
expect_status 0; expect_screen "    KALDER could not find the TICK.CFG file or it's.     "
nothing_lost undelivered
[[ -e $tree/ticlist.txt && -e $tree/ticpglst.txt ]] || fail "the listings were deleted"

setup area-directory-missing
sed -i 's/KALDER\.ARE/NOWHERE\\KALDER.ARE/' "$tree/kalder.cfg"
snapshot; run
expect_status 0; expect_screen "  Error Number  76 "
nothing_lost undelivered

setup area-is-entry-file
sed -i 's/\.\\KALDER\.ARE/.\\FMS1.APP/' "$tree/kalder.cfg"
snapshot; run
expect_status 0; expect_screen " Error 55"
nothing_lost undelivered

# 9. A TIC file without its checksum line ends at its end: its entry is delivered with the others.
setup tic-without-checksum
crlf "File THIRD.ZIP" "Area UTILS" "Desc The third file, no checksum line" >"$tree/IN/TK000003.TIC"
snapshot; run
expect_status 0; expect_screen "  KALDER run successfully completed"
grep -q 'The third file, no checksum line' "$tree/OUT/fms1.app" || fail "the third entry is missing"
expect_log "  Total *.TIC  files processed  3 "
nothing_lost

# 10. A long file name no listing can hold gives no entry and counts among the TIC files without
#     their file; a TIC file that is a directory is error 75.
setup file-name-too-long
tic TK000003.TIC UTILS LONGFILENAME.ZIP "A name DOS cannot hold"
sed -i 's/^File LONGFILENAME.ZIP/File LONGFILENAMEZIP/' "$tree/IN/TK000003.TIC"
snapshot; run
expect_status 0; expect_screen "  KALDER run successfully completed"
expect_log "  There appears to be  1  *.TIC file(s) "
nothing_lost

setup tic-is-directory
mkdir "$tree/IN/TK000004.TIC"
snapshot; run
expect_status 0; expect_screen " Error 75"
nothing_lost undelivered

# 11. More than 300 listing lines, as a backlog brings: no table's size ends the run.
setup listing-beyond-300
for i in $(seq 1 300); do printf 'x' >"$tree/IN/P$i.DAT"; done
snapshot; run
expect_status 0; expect_screen "  KALDER run successfully completed"
expect_log "  Total *.TIC  files processed  3 "
nothing_lost

# 12. SIGKILL at random moments of runs: OUT never holds a partial fms1.app, and the next run
#     recovers and delivers.
setup killed
for i in $(seq 1 200); do crlf "More text for a bigger entry file $i" >>"$tree/IN/TK000001.TIC"; done
for i in $(seq 1 40); do
  (cd "$tree" && exec "$kalder" >/dev/null 2>&1) &
  pid=$!
  sleep "0.00$((RANDOM % 10))"
  kill -9 "$pid" 2>/dev/null || true  # the run may have ended
  wait "$pid" 2>/dev/null || true
  for f in "$tree"/OUT/*; do
    case $(basename "$f") in
      [Ff][Mm][Ss]1.[Aa][Pp][Pp])
        [ -e "$tree/FMS1.APP" ] && ! cmp -s "$f" "$tree/FMS1.APP" && fail "partial fms1.app after kill $i" ;;
    esac
  done
  # Start the next round from a series with a free fms1.app.
  rm -f "$tree"/OUT/fms51.app
done
run
expect_status 0
holds "$tree/OUT" -iname fms1.app || fail "the run after the kills delivered nothing"
cmp -s "$tree/OUT/fms1.app" "$tree/FMS1.APP" 2>/dev/null ||
  fail "the delivered file is not the run's entry file"
holds "$tree/OUT" -name '.*' && fail "a temporary copy was left in OUT"

finish fault
