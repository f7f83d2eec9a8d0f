#!/usr/bin/env bash
# The dry run and the run on a file system that finds names in any case, as vfat or a Samba share
# does (tests/fuse/casefold_fs, a FUSE file system over a scratch directory): with series members
# spelled in capitals by an earlier version, the dry run's verdict, exit status and entries are
# those of a run on an identical copy, and the dry run changes nothing. Needs the FUSE file system,
# /dev/fuse and the right to mount (root); skipped otherwise.
#   case_insensitive.sh path/to/kalder path/to/casefold_fs
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
use_binary "$1"
helper=${2:-}

skip() {
  echo "case_insensitive: $*; skipped"
  exit 0
}
[[ -n $helper && -x $helper ]] || skip "the FUSE file system was not built (libfuse 3 and pkg-config are needed)"
[ -c /dev/fuse ] || skip "there is no /dev/fuse"

scratch_dir case-insensitive
run_out=$work/out run_err=$work/err
mkdir "$work/backing" "$work/mnt"
"$helper" "$work/backing" "$work/mnt" 2>"$work/fuse.err" &
fuse=$!
trap 'umount "$work/mnt" 2>/dev/null || true; wait "$fuse" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in {1..50}; do
  [ "$(stat -c %d "$work/mnt")" = "$(stat -c %d "$work")" ] || break
  kill -0 "$fuse" 2>/dev/null || skip "the FUSE file system cannot be mounted here: $(cat "$work/fuse.err")"
  sleep 0.1
done
[ "$(stat -c %d "$work/mnt")" != "$(stat -c %d "$work")" ] || skip "the FUSE file system did not mount"
m=$work/mnt

# The file system itself: a name is found in any case, a new name keeps its spelling, and a rename
# onto a name in another case replaces that entry.
case=fuse
mkdir "$m/fuse"
printf 'upper' >"$m/fuse/UPPER.TXT"
printf 'new' >"$m/fuse/New.Txt"
printf 'moved' >"$m/fuse/moved.txt"
mv -T "$m/fuse/moved.txt" "$m/fuse/upper.txt"
for row in 'upper.txt moved' 'Upper.Txt moved' 'NEW.TXT new' 'new.txt new'; do
  read -r name bytes <<<"$row"
  [ "$(cat "$m/fuse/$name" 2>/dev/null)" = "$bytes" ] || fail "$name does not read '$bytes'"
done
[ "$(cd "$m/fuse" && echo *)" = "New.Txt UPPER.TXT" ] || fail "the names are $(cd "$m/fuse" && echo *)"
[ "$(cd "$work/backing/fuse" && echo *)" = "New.Txt UPPER.TXT" ] || fail "the backing directory holds $(ls "$work/backing/fuse")"
checkpoint "FUSE file system"

# tree DIR MEMBER...: a KALDER tree in DIR with one TIC file and its file, and OUT holding the
# members as named, member N holding "OLDN.ZIP older entry N".
tree() {
  local t=$1 n=0 member
  new_tree "$t" "KALDER settings" TICK.CFG DL40
  crlf "AREA C:\FILES\UTIL UTILS" "Utility programs" "Code UTL" >"$t/TICK.CFG"
  crlf "Area UTILS" "File ARCMAN.ZIP" "Desc Menu driven archive manager" "CRC 0" >"$t/IN/TK000001.TIC"
  head -c 912 /dev/zero >"$t/IN/ARCMAN.ZIP"
  for member in "${@:2}"; do
    n=$((n + 1))
    crlf "OLD$n.ZIP  older entry $n" >"$t/OUT/$member"
  done
}

# Every path below $1 with its size, modification time and mode, and every file's checksum.
snapshot() {
  (cd "$1" && find . -printf '%p %s %T@ %m\n' | LC_ALL=C sort &&
    find . -type f -exec md5sum {} + | LC_ALL=C sort)
}

# The entry lines the dry run's report shows, and those of the delivered fms1.app, dates masked.
shownEntries() { sed -n 's/^    |//p' "$work/out" | mask_dates; }
deliveredEntries() {
  local delivered
  delivered=$(fms1_in "$1/OUT" | head -n 1)
  [ -z "$delivered" ] || tr -d '\r' <"$delivered" | mask_dates
}

# Each row: the members in OUT, the oldest last, as an earlier version or a person spelled them.
# The trees are numbered: names spelled from the rows would be one name on this file system.
number=0
for row in 'FMS1.APP FMS2.APP fms3.app' 'FMS1.APP' 'fms1.app FMS2.APP' 'Fms1.App fms2.app FMS3.APP' ''; do
  read -r -a members <<<"$row"
  case="members ${row:-none}"
  number=$((number + 1))
  dry=$m/dry$number real=$m/real$number
  tree "$dry" "${members[@]}"
  cp -a "$dry" "$real"

  snapshot "$dry" >"$work/before"
  run_in "$dry" --check
  check_status=$status
  snapshot "$dry" >"$work/after"
  cmp -s "$work/before" "$work/after" || fail "the dry run changed the tree: $(diff "$work/before" "$work/after" | head -5)"
  shownEntries >"$work/shown"
  verdict=$(grep '^Verdict: ' "$work/out" || true)
  cp "$work/out" "$work/report"

  run_in "$real" --exit-status
  deliveredEntries "$real" >"$work/delivered"

  [ "$status" -eq 0 ] || fail "the run exits $status: $(tail -3 "$real/kalder.log" | tr -d '\r')"
  [ "$check_status" -eq "$status" ] || fail "the dry run exits $check_status, the run $status"
  [ "$verdict" = 'Verdict: a run now delivers 1 entry to .\OUT as fms1.app' ] || fail "$verdict"
  grep -qF 'not copied' "$work/report" && fail "the dry run foresees: $(grep -F 'not copied' "$work/report")"
  grep -qF 'not copied' "$work/out" && fail "the run's screen: $(grep -F 'not copied' "$work/out")"
  [ -s "$work/shown" ] || fail "the dry run showed no entry"
  cmp -s "$work/shown" "$work/delivered" ||
    fail "entries differ from the run's: $(diff "$work/shown" "$work/delivered" | head -6)"
  # The run moved every member up by one, whatever its spelling.
  count=$(series_count "$real/OUT")
  [ "$count" -eq $((${#members[@]} + 1)) ] || fail "the run left $count members"
  for n in $(seq 1 "${#members[@]}"); do
    next=$(entries "$real/OUT" -iname "fms$((n + 1)).app" | head -n 1)
    grep -qx "OLD$n.ZIP  older entry $n"$'\r' "${next:-/dev/null}" || fail "member $n did not become fms$((n + 1)).app"
  done
done

finish "case-insensitive"
