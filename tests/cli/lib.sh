# shellcheck shell=bash
# What the scripts running the built binary share: the binary and a scratch directory, the tally of
# failed checks, DOS text lines, the Size and Crc lines of a TIC file, a run and its output, the
# trees' settings files, the entry-date mask and looks into the output directory. Sourced, never
# run:
#   . "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# ---- the binary and the scratch directory --------------------------------------------------
# use_binary PATH: kalder is PATH made absolute, since the runs change directory.
use_binary() { kalder=$(realpath "$1"); }

# scratch_dir NAME: work is a new directory under $TMPDIR, removed when the script ends, also when
# it is interrupted.
scratch_dir() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/kalder-$1-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  trap 'exit 1' HUP INT TERM
}

# ---- the tally of failed checks --------------------------------------------------------------
# A check that fails says so, naming the case being checked ($case, when set), and the script goes
# on with the next check.
failures=0
fail() {
  echo "FAIL${case:+ [$case]}: $*"
  failures=$((failures + 1))
}

# die MESSAGE: a failed check that later checks build on ends the script.
die() {
  fail "$@"
  exit 1
}

# checkpoint [WHAT]: ends the script with status 1 when a check has failed so far.
checkpoint() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures ${1:+$1 }check(s) failed"
    exit 1
  fi
}

# finish [WHAT]: the end of a script: status 1 when a check has failed, else the pass line.
finish() {
  checkpoint "${1:-}"
  echo "all ${1:+$1 }checks passed"
}

# ---- DOS text and the trees' files -----------------------------------------------------------
# crlf LINE...: each argument as one line ended by CR LF.
crlf() { printf '%s\r\n' "$@"; }

# tic_checks FILE: the Size and Crc lines of a TIC file for FILE (/dev/stdin: the bytes on
# standard input, for a file that is written later or never), each ended by CR LF: its size in
# bytes and its CRC-32 (zlib's, the PKZIP one) as 8 upper-case hex digits. gzip computes both: its
# trailer, the last 8 bytes, holds the CRC-32 and then the size modulo 2^32, each as 4 bytes
# least significant first.
tic_checks() {
  local b crc
  read -ra b < <(gzip -c <"$1" | tail -c 8 | od -An -v -tx1) || true
  if [ "${#b[@]}" -ne 8 ]; then
    echo "tic_checks: cannot read $1" >&2
    return 1
  fi
  crc=${b[3]}${b[2]}${b[1]}${b[0]}
  printf 'Size %d\r\nCrc %s\r\n' "$((16#${b[7]}${b[6]}${b[5]}${b[4]}))" "${crc^^}"
}

# settings NAME AREA-FILE DLnn [COMMENT]: a kalder.cfg whose inbound directory is .\IN\ and output
# directory .\OUT, with the area file .\AREA-FILE; a COMMENT comes first as a ";" line.
settings() {
  [ -z "${4:-}" ] || crlf "; $4"
  # shellcheck disable=SC1003 # the backslash closing .\IN\ is a DOS path separator, not an escape
  crlf "$1" '.\IN\' ".\\$2" '.\OUT' "$3"
}

# new_tree DIR NAME AREA-FILE DLnn [COMMENT]: DIR with an empty IN and OUT and its kalder.cfg.
new_tree() {
  mkdir -p "$1/IN" "$1/OUT"
  settings "${@:2}" >"$1/kalder.cfg"
}

# ---- a run -------------------------------------------------------------------------------------
# run [ARGS...]: kalder with ARGS in $run_dir (default: the current directory), its standard
# output in $run_out and its standard error in $run_err; status is its exit status.
run() { run_cmd "$kalder" "$@"; }

# run_in DIR [ARGS...]: run in DIR, which stays $run_dir.
run_in() {
  run_dir=$1
  run "${@:2}"
}

# run_cmd COMMAND [ARGS...]: as run, for a command that starts kalder (a tracer, say).
run_cmd() {
  status=0
  (cd "${run_dir:-.}" && exec "$@" >"${run_out:?}" 2>"${run_err:?}") || status=$?
}

# expect_status N, expect_screen TEXT, expect_log TEXT: the last run's exit status, its screen
# ($run_out) and the log in $run_dir.
expect_status() { [ "$status" = "$1" ] || fail "exit status $status, expected $1"; }
expect_screen() { grep -qaF -- "$1" "$run_out" || fail "screen lacks '$1'"; }
expect_log() { grep -qaF -- "$1" "${run_dir:-.}/kalder.log" || fail "log lacks '$1'"; }

# ---- entries and the output directory ----------------------------------------------------------
# mask_dates: entry lines from standard input with the entry date (columns 24-31 of an entry's
# first line; continuation lines begin with a blank) masked as MM-DD-YY.
mask_dates() { LC_ALL=C sed -E 's/^([^ ].{22})[0-9]{2}-[0-9]{2}-[0-9]{2}/\1MM-DD-YY/'; }

# entries DIR [FIND-TEST...]: the paths of the entries of DIR (dangling links too) that pass the
# find tests, one a line; none when DIR is missing.
entries() { find "$1" -mindepth 1 -maxdepth 1 "${@:2}" 2>/dev/null || true; }

# holds DIR [FIND-TEST...]: DIR holds an entry that passes the find tests.
holds() { [ -n "$(entries "$@" -print -quit)" ]; }

# fms1_in DIR [FIND-TEST...]: the entries of DIR named fms1.app, in any case, that pass the tests.
fms1_in() { entries "$1" -iname fms1.app "${@:2}"; }

# series_count DIR: how many members fmsN.app of the series DIR holds, in any case.
series_count() { entries "$1" -iregex '.*/fms[0-9]*\.app' | wc -l; }
