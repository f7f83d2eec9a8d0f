#!/usr/bin/env bash
# Whole runs of the real binary where the system fails the listing of the inbound directory or
# interrupts calls, and where a link is planted under the copy's temporary name:
#   - a listing that cannot be read or written whole ends the run with its error report, never
#     as a shorter listing and never as "File not found";
#   - a call interrupted by a signal is made again: the run delivers what an undisturbed run does;
#   - a link planted as OUT/.fms1.app.copy redirects nothing.
#   platform_fault_test.sh path/to/kalder
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
use_binary "$1"
scratch_dir platform
tree=

setup() {  # a fresh tree: settings, area file, two TIC files with programs, fms1.app
  case=$1
  tree="$work/$case"
  run_dir=$tree run_out=$tree.screen run_err=$tree.err
  new_tree "$tree" "Fault BBS" KALDER.ARE DL40 "platform fault test"
  crlf 'AREA D:\FILES\UTIL UTILS' "  1:123/45 PASSWORD" "Code UTL" >"$tree/KALDER.ARE"
  for n in 1 2; do
    printf 'program %s\n' "$n" >"$tree/IN/PROG$n.ZIP"
    crlf "File PROG$n.ZIP" "Area UTILS" "Desc Program number $n" "Crc 5A0C93E1" >"$tree/IN/TK00000$n.TIC"
  done
  crlf "OLD.ZIP      100  01-01-94  Older entry" >"$tree/OUT/fms1.app"
}

# traced STRACE-ARGS...: a run in the tree under strace.
traced() {
  # LeakSanitizer cannot run under a tracer; a sanitizer build is checked for leaks elsewhere.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    run_cmd strace -f -qq -o /dev/null "$@" "$kalder"
}

expect_not_found_absent() {
  grep -qaF "File not found" "$tree.screen" && fail "the failure was taken for 'File not found'"
  grep -qaF "successfully completed" "$tree/kalder.log" && fail "the run reported success"
  holds "$tree/OUT" -iname fms1.app && fail "a fms1.app was delivered"
  return 0
}

# 1. A link planted under the copy's temporary name is removed, not written through.
setup planted-link
crlf "victim" >"$work/victim.txt"
ln -s ../../victim.txt "$tree/OUT/.fms1.app.copy"
run
expect_status 0; expect_log "  KALDER run successfully completed"
[ "$(cat "$work/victim.txt")" = "victim"$'\r' ] || fail "the link's target was written"
[[ -f $tree/OUT/fms1.app && ! -L $tree/OUT/fms1.app ]] || fail "OUT/fms1.app is no regular file"
grep -qa "Program number 1" "$tree/OUT/fms1.app" || fail "OUT/fms1.app lacks the entries"
[ -e "$tree/OUT/.fms1.app.copy" ] || [ -L "$tree/OUT/.fms1.app.copy" ] && fail "the temporary name is left"

if ! command -v strace >/dev/null; then
  echo "platform_fault_test: strace is not installed; the injected cases are skipped"
  finish "platform fault"
  exit
fi
# Under an emulator strace would see the emulator's calls (statx where the program asks for
# fstatat64, say), not the program's, and fail calls the program never made.
if [ -n "${KALDER_EMULATOR:-}" ]; then
  echo "platform_fault_test: run under $KALDER_EMULATOR; the injected cases are skipped"
  [ "$failures" -eq 0 ] && echo "platform fault cases passed (the link case only)"
  exit "$((failures > 0))"
fi

# The call that examines a file by its name is newfstatat on a 64-bit system and statx on a
# 32-bit one with a 64-bit time_t (armhf, i386): a traced run of a fresh tree tells which. The
# inbound's entries are examined relative to the open inbound, which is what -P IN matches.
setup stat-call
# The run's own status does not matter here (a leak checker, say, fails any traced run).
(cd "$tree" && exec strace -f -qq -o "$tree.calls" -e trace=%%stat -P "$tree/IN" \
  "$kalder" >/dev/null 2>&1) || true
stat_call=$(sed -nE 's/^([0-9]+ +)?([a-z0-9_]+)\(.*/\2/p' "$tree.calls" | head -n 1)
[ -n "$stat_call" ] || fail "no call examined an entry of IN"
stat_call=${stat_call:-newfstatat}

# 2. The system fails the listing: each case is STRACE-PATH SYSCALL ERRNO and the report's line;
#    the call "stat" is the one found above.
while read -r name path call errno report; do
  setup "$name"
  [ "$call" = stat ] && call=$stat_call
  traced -P "$tree/$path" -e "inject=$call:error=$errno"
  expect_status 0
  expect_screen "$report"
  expect_not_found_absent
done <<'CASES'
inbound-refused        IN                 openat      EACCES  Error 75
inbound-unreadable     IN                 getdents64  EIO     Error 57
entry-unexaminable     IN                 stat        EIO     Error 57
entry-refused          IN                 stat        EACCES  Error 75
entry-disk-full        FMS1.APP           write       ENOSPC  Error 61
listing-full           ticlist.txt        write       ENOSPC  Error 61
listing-device-error   ticpglst.txt       write       EIO     Error 57
CASES

# 3. Every other call on the tree's files is interrupted once: the run delivers what an
#    undisturbed run under the same tracing does (entry dates masked).
traced_paths() {
  local p
  for p in kalder.cfg KALDER.ARE IN IN/TK000001.TIC IN/TK000002.TIC IN/PROG1.ZIP IN/PROG2.ZIP \
    ticlist.txt ticpglst.txt FMS1.APP kalder.log OUT OUT/fms1.app OUT/fms2.app \
    OUT/.fms1.app.copy; do
    printf -- '-P\n%s\n' "$tree/$p"
  done
}
setup interrupted-clean
mapfile -t paths < <(traced_paths)
traced "${paths[@]}"
clean="$tree"
setup interrupted
mapfile -t paths < <(traced_paths)
traced "${paths[@]}" -e "inject=openat,read,write,renameat2,unlinkat,fsync,$stat_call,getdents64,utimensat,flock:error=EINTR:when=1+2"
expect_status 0; expect_log "  KALDER run successfully completed"
cmp -s <(mask_dates <"$clean/OUT/fms1.app") <(mask_dates <"$tree/OUT/fms1.app") ||
  fail "the delivered entries differ from an undisturbed run's"
cmp -s "$clean/OUT/fms2.app" "$tree/OUT/fms2.app" || fail "the series differs from an undisturbed run's"

# A kernel or file system without RENAME_NOREPLACE (renameat2 answers EINVAL): the renames that
# must not replace a name check it just before a plain rename. The series moves up, the copy is
# delivered, and a hand-off moves its pairs, but a name the hand-off directory holds stays.
setup no-noreplace
mkdir "$tree/HAND"
for n in 1 2; do
  { crlf "File PROG$n.ZIP" "Area UTILS" "Desc Program number $n" && tic_checks "$tree/IN/PROG$n.ZIP"; } \
    >"$tree/IN/TK00000$n.TIC"
done
printf 'already there\n' >"$tree/HAND/PROG2.ZIP"
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  run_cmd strace -f -qq -o /dev/null -e trace=renameat2 -e inject=renameat2:error=EINVAL \
  "$kalder" --hand-off HAND
expect_status 0; expect_log "  KALDER run successfully completed"
{ [ -f "$tree/OUT/fms2.app" ] && grep -qa "Program number 1" "$tree/OUT/fms1.app"; } ||
  fail "the series did not move up or the copy was not delivered"
{ [ -f "$tree/HAND/TK000001.TIC" ] && [ -f "$tree/HAND/PROG1.ZIP" ]; } ||
  fail "the pair was not handed on: $(ls "$tree/HAND")"
[ "$(cat "$tree/HAND/PROG2.ZIP")" = "already there" ] || fail "a name the hand-off directory held was replaced"
[ -f "$tree/IN/TK000002.TIC" ] || fail "the waiting pair left the inbound"
expect_screen "  TK000002.TIC waits: the hand-off directory still holds PROG2.ZIP"

finish "platform fault"
