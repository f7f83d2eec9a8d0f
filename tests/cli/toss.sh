#!/usr/bin/env bash
# A stand-in TIC processor for the pipeline test: tosses from the hand-off directory into a file
# base, as a TIC processor whose inbound is the hand-off directory does. Each TIC file (*.tic in
# any case) whose file (its File line, found in any case) is there is moved, the file first and
# then the TIC file, into the file base; a TIC file without its file stays. A name the file base
# already holds is never replaced: the pair stays and the toss ends with status 1. Several tosses
# at once each move a pair at most once: a file another toss moved first is passed over.
#   toss.sh HAND-OFF-DIR FILE-BASE
set -u
handoff=$1
base=$2
status=0
shopt -s nullglob nocaseglob
for tic in "$handoff"/*.tic; do
  name=$(tr -d '\r' <"$tic" 2>/dev/null | sed -n 's/^[Ff][Ii][Ll][Ee] \(.*\)$/\1/p' | head -n 1)
  [ -n "$name" ] || continue
  file=$(find "$handoff" -maxdepth 1 -type f -iname "$name" -print -quit)
  [ -n "$file" ] || continue
  for each in "$file" "$tic"; do
    target=$base/${each##*/}
    if [ -e "$target" ]; then
      echo "toss: $target is there already; ${each##*/} stays" >&2
      status=1
      continue 2
    fi
    # mv -n never replaces; a file that is gone was moved by another toss.
    mv -n "$each" "$base/" 2>/dev/null || continue 2
  done
done
exit "$status"
