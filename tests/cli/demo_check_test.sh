#!/usr/bin/env bash
# The dry run's whole report on copies of the demo BBS tree, held line for line against the
# expected reports: plain, and with a hand-off directory and --skip-empty. The tree's path, the
# entry dates and the free bytes are masked; every other byte must be as expected, so that a
# change of any wording is seen.
#
#   demo_check_test.sh KALDER EXAMPLE_TREE EXPECTED_DIR
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ "$#" -ne 3 ]; then
  echo "usage: $0 KALDER EXAMPLE_TREE EXPECTED_DIR" >&2
  exit 2
fi
use_binary "$1"
tree=$2
expected=$3
scratch_dir demo-check

# masked ROOT: the report on standard input with ROOT as {root}, dates and free bytes masked.
masked() {
  LC_ALL=C sed -e "s|$1|{root}|g" \
    -e 's/^\(    |.\{23\}\)[0-9][0-9]-[0-9][0-9]-[0-9][0-9]/\1MM-DD-YY/' \
    -e "s/file system has [0-9]* bytes free/file system has N bytes free/"
}

# compare NAME ARGS...: the dry run with ARGS on a fresh copy against EXPECTED_DIR/NAME.
compare() {
  local name=$1
  shift
  case=$name
  local copy=$work/$name
  cp -R "$tree" "$copy"
  mkdir -p "$copy/HAND"
  run_out=$work/$name.out run_err=$work/$name.err
  run_in "$copy" --check "$@"
  expect_status 0
  masked "$copy" <"$run_out" >"$work/$name.got"
  if ! diff -u "$expected/$name" "$work/$name.got"; then
    fail "the report differs from $expected/$name"
  fi
}

compare check.expected
compare check-hand-off.expected --skip-empty --hand-off HAND
finish "demo dry run"
