#!/usr/bin/env bash
# The shipped recipes with the built binary: the binkd hook examples/binkd/kalder-then-toss, with
# the stand-in TIC processor toss.sh, and the command of README's cron line, run by sh in cron's
# bare environment. An idle run, a run that delivers, one that ends with an error report and one
# whose inbound is missing: the exit status, standard error, whether the processor ran and where
# the pairs end up. Neither recipe may hide a failure, and the processor tosses what is in the
# hand-off directory whatever KALDER's status.
#   recipes.sh KALDER
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
use_binary "$1"
scratch_dir recipes
run_out=$work/out run_err=$work/err
here=$(realpath "$(dirname "${BASH_SOURCE[0]}")")
hook_script=$here/../../examples/binkd/kalder-then-toss
readme=$here/../../README.md
man_page=$here/../../doc/kalder.1

# The processor: toss.sh from the hand-off directory into the file base, noting that it ran.
cat >"$work/toss" <<EOF
#!/usr/bin/env bash
echo ran >>"$work/tossed"
exec bash "$here/toss.sh" "\$@"
EOF
chmod +x "$work/toss"

# tic DIR TIC FILE: the TIC file DIR/TIC for DIR/FILE in the area UTILS, with the file's true
# Size and Crc (zlib's CRC-32, which gzip's trailer holds low byte first).
tic() {
  local size crc
  size=$(stat -c %s "$1/$3")
  crc=$(gzip -c <"$1/$3" | tail -c 8 | od -An -tx1 -N4 | awk '{ print toupper($4 $3 $2 $1) }')
  crlf "Area UTILS" "File ${3^^}" "Desc The file $3" "Size $size" "Crc $crc" >"$1/$2"
}

# tree NAME: t is $work/NAME, a KALDER directory whose inbound IN holds two TIC files with their
# files (one named as htick names them), beside an empty hand-off directory HAND and file base.
tree() {
  t=$work/$1
  new_tree "$t" "Recipe BBS" AREA.CFG DL40
  crlf "AREA C:\FILES\UTIL UTILS" "Utility programs" "Code UTL" >"$t/AREA.CFG"
  seq 1 300 >"$t/IN/arcman.zip"
  tic "$t/IN" TK000001.TIC arcman.zip
  seq 1000 1100 >"$t/IN/VIEWER.ZIP"
  tic "$t/IN" v90r31k2.tic VIEWER.ZIP
  mkdir "$t/HAND" "$t/BASE"
}

# left_over: a pair an earlier run handed off, still in the hand-off directory.
left_over() {
  echo "an earlier file" >"$t/HAND/older.zip"
  tic "$t/HAND" older.tic older.zip
}

# names DIR: the names DIR holds, sorted, on one line.
names() { entries "$1" -printf '%f\n' | LC_ALL=C sort | tr '\n' ' '; }

# hook: the binkd hook on the tree $t.
hook() {
  rm -f "$work/tossed"
  run_cmd env KALDER="$kalder" KALDER_DIR="$t" KALDER_HANDOFF="$t/HAND" \
    KALDER_TOSS="$work/toss $t/HAND $t/BASE" "$hook_script"
}
tossed() { [ -e "$work/tossed" ]; }

# cron: the command of README's cron line on the tree $t, with this binary and tree for the
# Debian paths, as cron runs it: sh -c, with cron's PATH and nothing else in the environment.
cron_line=$(grep -m 1 '^\*/10 \* \* \* \* ' "$readme") || die "README.md has no cron line"
cron_command=${cron_line#"*/10 * * * * "}
for path in /usr/bin/kalder /var/spool/ftn/handoff /var/lib/ftn/kalder; do
  [[ $cron_command == *"$path"* ]] || die "the cron line lacks $path: $cron_line"
done
[[ $cron_command != *%* ]] || fail "the cron line holds a %, which cron turns into a new line"
sed 's/\\-/-/g' "$man_page" | grep -qxF -- "$cron_line" ||
  fail "the man page's cron line is not README's"
cron() {
  local command=${cron_command//\/usr\/bin\/kalder/"$kalder"}
  command=${command//\/var\/spool\/ftn\/handoff/"$t/HAND"}
  command=${command//\/var\/lib\/ftn\/kalder/"$t"}
  run_cmd env -i PATH=/usr/bin:/bin sh -c "$command"
}

no_error_output() { [ ! -s "$run_err" ] || fail "standard error: $(head -3 "$run_err")"; }

case="an idle run: nothing done, no processor for a hand-off directory without a TIC file"
tree idle
rm "$t"/IN/*
echo "not a TIC file" >"$t/HAND/README.TXT"
hook
expect_status 0
! tossed || fail "the processor ran"
no_error_output
[ "$(cat "$run_out")" = "kalder: no TIC file with its file in the inbound; nothing done" ] ||
  fail "screen: $(head -3 "$run_out")"
cron
expect_status 0
no_error_output
[ ! -s "$run_out" ] || fail "standard output: $(head -3 "$run_out")"

case="an idle run tosses what is left, and exits with the processor's status"
left_over
echo "already in the file base" >"$t/BASE/older.zip"
hook
expect_status 1
tossed || fail "the processor did not run"
[ "$(names "$t/HAND")" = "README.TXT older.tic older.zip " ] ||
  fail "HAND holds: $(names "$t/HAND")"

case="a run that delivers: the pairs handed off and tossed"
tree deliver
hook
expect_status 0
tossed || fail "the processor did not run"
no_error_output
[ -s "$t/OUT/fms1.app" ] || fail "nothing delivered"
[ -z "$(names "$t/IN")$(names "$t/HAND")" ] ||
  fail "IN holds: $(names "$t/IN"); HAND: $(names "$t/HAND")"
[ "$(names "$t/BASE")" = "TK000001.TIC VIEWER.ZIP arcman.zip v90r31k2.tic " ] ||
  fail "the file base holds: $(names "$t/BASE")"
tree deliver-cron
cron
expect_status 0
no_error_output
[ -s "$t/OUT/fms1.app" ] || fail "nothing delivered"
[ "$(names "$t/HAND")" = "TK000001.TIC VIEWER.ZIP arcman.zip v90r31k2.tic " ] ||
  fail "HAND holds: $(names "$t/HAND")"

case="a run that ends with an error report: status 3, and the pair handed off before is tossed"
tree error
rm "$t/AREA.CFG"
left_over
hook
expect_status 3
expect_screen "Error 53"
tossed || fail "the processor did not run"
[ "$(names "$t/BASE")" = "older.tic older.zip " ] || fail "the file base holds: $(names "$t/BASE")"
[ "$(names "$t/IN")" = "TK000001.TIC VIEWER.ZIP arcman.zip v90r31k2.tic " ] ||
  fail "IN holds: $(names "$t/IN")"
cron
expect_status 0
grep -qxF "kalder: exit status 3" "$run_err" || fail "standard error: $(head -3 "$run_err")"

case="a missing inbound: status 3 and the reason on standard error"
tree set-up
rm -r "$t/IN"
left_over
hook
expect_status 3
tossed || fail "the processor did not run"
grep -qx "kalder: .*; nothing done" "$run_err" || fail "standard error: $(head -3 "$run_err")"
cron
expect_status 0
grep -qx "kalder: .*; nothing done" "$run_err" || fail "standard error: $(head -3 "$run_err")"
grep -qxF "kalder: exit status 3" "$run_err" || fail "standard error: $(head -3 "$run_err")"

finish recipe
