#!/usr/bin/env bash
# The pipeline as a BBS runs it: real binkd sessions on 127.0.0.1 bring files and TIC files into
# the receiving node's inbound, and its one exec line runs examples/binkd/kalder-then-toss after
# each session: KALDER with --skip-empty --all-tic --hand-off, then a stand-in TIC processor
# (toss.sh) that tosses from the hand-off directory into a file base. The sending nodes are
# client-only binkd runs (-p: call, send the queue, quit), one to three at once.
#
# Polls: batches; a TIC file one poll before its file; a session bringing only the late file; two
# and three sessions ending together; idle sessions; htick's names (v90r31k2.tic). Checked: every
# pair that arrived has its entry in exactly one member of the series, none is lost, no idle or
# partial session adds a member, no member is empty, and the hand-off directory and the file base
# hold exactly the delivered pairs. Skipped when binkd is not installed.
#   pipeline.sh path/to/kalder path/to/kalder-then-toss
set -u
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
use_binary "$1"
script=$(realpath "$2")
toss=$(realpath "$(dirname "${BASH_SOURCE[0]}")/toss.sh")

binkd=$(command -v binkd || echo /usr/sbin/binkd)
if [ ! -x "$binkd" ]; then
  echo "pipeline: binkd is not installed (apt-get install binkd); skipped"
  exit 0
fi
help=$("$kalder" --help 2>&1)
if ! grep -qF -- --skip-empty <<<"$help" || ! grep -qF -- --hand-off <<<"$help"; then
  echo "pipeline: this kalder has no --skip-empty or no --hand-off; skipped"
  exit 0
fi

scratch_dir pipeline
case $work in *[[:space:]]*) die "the scratch directory $work holds a blank" ;; esac
nodes=()
stop_nodes() {
  local pid
  for pid in "${nodes[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${nodes[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap 'stop_nodes; rm -rf "$work"' EXIT

recv=$work/recv
kdir=$work/kalder
handoff=$work/handoff
base=$work/filebase
mkdir -p "$recv/inb" "$recv/outb" "$kdir/OUT" "$handoff" "$base" "$work/made"
crlf 'KALDER pipeline test' "$recv/inb/" '.\AREAS.ARE' '.\OUT' DL44 >"$kdir/kalder.cfg"
crlf 'AREA \FILES\PIPE PIPE' '  2:9/1 PASSWORD' 'Code PIP' >"$kdir/AREAS.ARE"

# ---- the nodes ---------------------------------------------------------------------------------
# node_head ADDRESS DIR: the lines every node's binkd.cfg begins with.
node_head() {
  cat <<EOF
domain fidonet $2/outb 2
address $1@fidonet
sysname "KALDER pipeline test $1"
location "127.0.0.1"
sysop "test"
nodeinfo 115200,TCP,BINKP
log $2/binkd.log
loglevel 6
inbound $2/inb
inbound-nonsecure $2/inb
EOF
}

# listening PORT: some process listens on the TCP port PORT (/proc/net/tcp, state 0A).
listening() {
  local hex
  hex=$(printf '%04X' "$1")
  awk -v p=":$hex" 'NR > 1 && substr($2, length($2) - 4) == p && $4 == "0A" { f = 1 } END { exit !f }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# start_receiver: the receiving node 2:2/1, server only, on a free port; port is that port. The
# exec line runs the examples script with this test's KALDER directory, hand-off directory and
# stand-in processor.
start_receiver() {
  local try pid
  for try in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    listening "$port" && continue
    {
      node_head 2:2/1 "$recv"
      echo "iport $port"
      echo "bindaddr 127.0.0.1"
      for n in 1 2 3; do echo "node 2:9/$n@fidonet - secret$n"; done
      echo "exec \"$script\" *"
    } >"$recv/binkd.cfg"
    KALDER=$kalder KALDER_DIR=$kdir KALDER_HANDOFF=$handoff \
      KALDER_TOSS="bash $toss $handoff $base" \
      timeout 120 "$binkd" -s "$recv/binkd.cfg" >>"$recv/screen.txt" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      listening "$port" && { nodes+=("$pid"); return 0; }
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    echo "pipeline: binkd did not listen on port $port (try $try)"
  done
  die "the receiving binkd does not start: $(tail -n 5 "$recv/binkd.log" 2>/dev/null)"
}

# sender N: the sending node 2:9/N, its outbound holding a file attach (.flo) for 2:2/1.
sender() {
  local d=$work/send$1
  mkdir -p "$d/inb" "$d/outb" "$d/files"
  {
    node_head "2:9/$1" "$d"
    echo "node 2:2/1@fidonet 127.0.0.1:$port secret$1"
  } >"$d/binkd.cfg"
}

# ---- what the senders send ----------------------------------------------------------------------
# pair TIC FILE: makes FILE and the TIC file TIC for it, with its Size and Crc; the pair is
# expected to be delivered once both have arrived.
expected=()
pair() {
  head -c $((100 + ${#expected[@]})) /dev/urandom >"$work/made/$2"
  {
    crlf 'Created by the pipeline test' "File $2" 'Area PIPE' "Desc The file $2 of $1" \
      'From 2:9/1' 'To 2:2/1'
    tic_checks "$work/made/$2"
    crlf 'Pw secret'
  } >"$work/made/$1"
  expected+=("$1 $2")
}

# queue N NAME...: the made files NAME... attached for 2:2/1 at sender N, in that order, each
# deleted once sent (^).
queue() {
  local d=$work/send$1 name
  for name in "${@:2}"; do
    mv "$work/made/$name" "$d/files/$name"
    echo "^$d/files/$name" >>"$d/outb/00020001.flo"
  done
}

# ---- a poll ------------------------------------------------------------------------------------
sessions=0
# poll WHAT N...: senders N... call 2:2/1 at once, each sending its queue (a sender with nothing
# queued makes an idle session); then waits until the receiving node has ended every session,
# its exec line run included. members is the series' size after it.
poll() {
  local what=$1 n pids=() before ended
  before=$(series_count "$kdir/OUT")
  for n in "${@:2}"; do
    local flags=(-p -c)
    [ -s "$work/send$n/outb/00020001.flo" ] || flags+=(-P 2:2/1)
    timeout 20 "$binkd" "${flags[@]}" "$work/send$n/binkd.cfg" >>"$work/send$n/screen.txt" 2>&1 &
    pids+=("$!")
  done
  for n in "${pids[@]}"; do wait "$n" || fail "poll $polls ($what): a sender ended with status $?"; done
  sessions=$((sessions + $# - 1))
  # The server logs rc(PID) when a session's process ends, after its exec line.
  for _ in $(seq 400); do
    ended=$(grep -c '] rc([0-9]*)=' "$recv/binkd.log" 2>/dev/null)
    [ "${ended:-0}" -ge "$sessions" ] && break
    sleep 0.05
  done
  [ "${ended:-0}" -ge "$sessions" ] || fail "poll $polls ($what): $ended of $sessions sessions ended"
  polls=$((polls + 1))
  members=$(series_count "$kdir/OUT")
  rows+=("$(printf '%4d  %-44s %8d %8d' "$polls" "$what" "$(($# - 1))" "$((members - before))")")
  added=$((members - before))
}

# no_member: the last poll added no member to the series.
no_member() { [ "$added" -eq 0 ] || fail "poll $polls added $added member(s)"; }
# a_member: the last poll added a member.
a_member() { [ "$added" -ge 1 ] || fail "poll $polls added no member"; }

polls=0
rows=()
start_receiver
for n in 1 2 3; do sender "$n"; done

case="batch"
pair TK000101.TIC P101.ZIP
pair TK000102.TIC P102.ZIP
pair TK000103.TIC P103.ZIP
queue 1 TK000101.TIC P101.ZIP TK000102.TIC P102.ZIP TK000103.TIC P103.ZIP
poll 'a batch of three pairs' 1
a_member

case=early-tic
pair TK000201.TIC P201.ZIP
queue 1 TK000201.TIC
poll 'a TIC file, its file a poll later' 1
no_member
holds "$recv/inb" -name TK000201.TIC || fail "the waiting TIC file left the inbound"

case=late-file
queue 1 P201.ZIP
poll 'only the late file' 1
a_member

case=idle
poll 'an idle session' 1
no_member

case=two-together
pair TK000501.TIC P501.ZIP
pair TK000502.TIC P502.ZIP
pair TK000511.TIC P511.ZIP
pair TK000512.TIC P512.ZIP
queue 1 TK000501.TIC P501.ZIP TK000502.TIC P502.ZIP
queue 2 TK000511.TIC P511.ZIP TK000512.TIC P512.ZIP
poll 'two sessions ending together' 1 2
a_member

case=three-together
pair TK000601.TIC P601.ZIP
pair v90r31k2.tic v90r31.zip
pair TK000621.TIC P621.ZIP
pair TK000622.TIC P622.ZIP
queue 1 TK000601.TIC P601.ZIP
queue 2 v90r31k2.tic v90r31.zip
queue 3 TK000621.TIC P621.ZIP TK000622.TIC
poll 'three together, htick names, one file late' 1 2 3
a_member

case=three-late
pair v90r31k3.tic v90r32.zip
queue 1 v90r31k3.tic v90r32.zip
queue 3 P622.ZIP
poll 'three together: one idle, one late file' 1 2 3
a_member

case=idle-together
poll 'two idle sessions together' 1 2
no_member

# ---- the tally ---------------------------------------------------------------------------------
case=
entries=0 lost=0 doubled=0
names=()
for p in "${expected[@]}"; do
  tic=${p% *} file=${p#* }
  names+=("$tic" "$file")
  upper=${file^^}
  count=$(cat "$kdir"/OUT/fms*.app 2>/dev/null | grep -ac "^${upper//./\\.} ")
  entries=$((entries + count))
  if [ "$count" -eq 0 ]; then
    lost=$((lost + 1))
    fail "no member holds the entry of $file"
  elif [ "$count" -gt 1 ]; then
    doubled=$((doubled + 1))
    fail "the entry of $file is in $count members"
  fi
done
empty=$(entries "$kdir/OUT" -iname 'fms*.app' -empty | wc -l)
[ "$empty" -eq 0 ] || fail "$empty empty member(s) in the series"
all=$(cat "$kdir"/OUT/fms*.app 2>/dev/null | grep -ac '^[^ ]')
[ "$all" -eq "$entries" ] || fail "the series holds $all entries, $entries of them for the pairs sent"

held=$( (entries "$handoff" -printf '%f\n'; entries "$base" -printf '%f\n') | sort)
want=$(printf '%s\n' "${names[@]}" | sort)
[ "$held" = "$want" ] || fail "the hand-off directory and the file base hold: $(echo "$held" | tr '\n' ' ')"
left=$(entries "$recv/inb" -printf '%f ')
[ -z "$left" ] || fail "the inbound still holds: $left"

printf '\n%4s  %-44s %8s %8s\n' poll case sessions members
printf '%s\n' "${rows[@]}"
printf '\n%6s %8s %6s %8s %14s\n' polls entries lost doubled 'empty members'
printf '%6d %8d %6d %8d %14d\n' "$polls" "$entries" "$lost" "$doubled" "$empty"
if [ "$failures" -ne 0 ]; then
  echo "--- the end of the receiving node's log"
  tail -n 20 "$recv/binkd.log"
  echo "--- the end of its screen (the exec line's output)"
  tail -n 20 "$recv/screen.txt" | LC_ALL=C tr -cd '\11\12\15\40-\176'
fi
finish pipeline
