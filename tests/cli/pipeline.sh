#!/usr/bin/env bash
# The pipeline as a BBS runs it: real binkd sessions on 127.0.0.1 bring files and TIC files into
# the receiving node's inbound, and its one exec line runs examples/binkd/kalder-then-toss after
# each session: KALDER with --skip-empty --all-tic --hand-off, then a stand-in TIC processor
# (toss.sh) that tosses from the hand-off directory into a file base. The sending nodes are
# client-only binkd runs (-p: call, send the queue, quit), one to three at once.
#
# Polls: batches; a TIC file one poll before its file; a session bringing only the late file; two
# and three sessions ending together; idle sessions; htick's names (v90r31k2.tic). Then names that
# repeat: a weekly NODEDIFF.A23, each week a new file and TIC file, tossed in between; a new file
# of a name whose earlier pair the processor has not yet tossed (it failed once); a pair arriving
# while a lone file of its name (no TIC file names it) is in the hand-off directory, until it is
# taken away; two files of one name in one session (binkd saves the second as NAME.1); two TIC
# files of one file; and a run killed between a file's move and its TIC file's move (strace
# injects SIGKILL), with next week's file of that name in the next session.
#
# Checked: every pair that arrived has its entry in exactly one member of the series, none is
# lost, no idle or partial session adds a member, no member is empty, a waiting pair says why,
# each TIC file the processor took came with its own file (its Size and Crc), and the hand-off
# directory, the file base and the inbound hold exactly what they should. The tally at the end
# counts these. Skipped when binkd is not installed.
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

# KALDER as the hook starts it: the built binary; once, when $work/kill is there, under strace,
# which kills it with SIGKILL as it enters its second rename into the hand-off directory (the
# first pair's TIC file, after its file). Not under an emulator, whose calls strace would see.
can_kill=
if command -v strace >/dev/null && [ -z "${KALDER_EMULATOR:-}" ] &&
  strace -f -qq -o /dev/null true 2>/dev/null; then
  can_kill=yes
fi
cat >"$work/run-kalder" <<EOF
#!/usr/bin/env bash
if rm "$work/kill" 2>/dev/null; then
  # LeakSanitizer cannot run under a tracer.
  ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0" exec strace -f -qq -o /dev/null \\
    -P "$handoff" -e trace=renameat2 -e inject=renameat2:signal=SIGKILL:when=2 "$kalder" "\$@"
fi
exec "$kalder" "\$@"
EOF
# The TIC processor: toss.sh into a directory of its own under the file base at each toss, so that
# the file base keeps what every toss took, files of one name from several weeks too, and the
# tally can check each TIC file against the file beside it. Once, when $work/no-toss is there, it
# fails and tosses nothing.
cat >"$work/processor" <<EOF
#!/usr/bin/env bash
if rm "$work/no-toss" 2>/dev/null; then
  echo "processor: not tossing this time" >&2
  exit 1
fi
dir=\$(mktemp -d "$base/toss-XXXXXX") || exit 1
bash "$toss" "$handoff" "\$dir"
status=\$?
rmdir "\$dir" 2>/dev/null
exit "\$status"
EOF
chmod +x "$work/run-kalder" "$work/processor"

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
# exec line runs the examples script with this test's KALDER and processor (above), KALDER
# directory and hand-off directory.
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
    KALDER=$work/run-kalder KALDER_DIR=$kdir KALDER_HANDOFF=$handoff KALDER_TOSS=$work/processor \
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
# tics: the TIC files made, in order; file_of[TIC]: the name of its file; outcome[TIC]: what the
# pipeline should do with it: "entry" (entered once, then tossed with its file), "waits" (stays in
# the inbound, the reason shown) or "alone" (handed on without an entry, its file having gone with
# another TIC file).
tics=()
declare -A file_of outcome
# pair TIC FILE [DIR]: makes FILE (in the made directory DIR, for a name made more than once) and
# the TIC file TIC for it, with its Size and Crc; the pair is expected to be delivered once both
# have arrived.
pair() {
  local made=$work/made/${3:+$3/}$2
  mkdir -p "${made%/*}"
  head -c $((100 + ${#tics[@]})) /dev/urandom >"$made"
  tic_for "$1" "${3:+$3/}$2"
  outcome[$1]=entry
}
# tic_for TIC MADE-FILE: makes the TIC file TIC for the made file MADE-FILE (a name or DIR/NAME),
# with its Size and Crc.
tic_for() {
  local name=${2##*/}
  {
    crlf 'Created by the pipeline test' "File $name" 'Area PIPE' "Desc The file $name of $1" \
      'From 2:9/1' 'To 2:2/1'
    tic_checks "$work/made/$2"
    crlf 'Pw secret'
  } >"$work/made/$1"
  tics+=("$1")
  file_of[$1]=$name
}

# queue N NAME...: the made files NAME... (a name or DIR/NAME) attached for 2:2/1 at sender N, in
# that order, each deleted once sent (^); binkd sends each under its last name.
queue() {
  local d=$work/send$1 name
  for name in "${@:2}"; do
    mkdir -p "$(dirname "$d/files/$name")"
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
# said TEXT: how many lines of the receiving node's screen (the hook's output) hold TEXT.
said() { grep -acF -- "$1" "$recv/screen.txt"; }
# entries_of TIC: how many entry lines of the series are TIC's: its file's name, then its
# description.
entries_of() {
  local file=${file_of[$1]}
  cat "$kdir"/OUT/fms*.app 2>/dev/null | grep -aF -- "The file $file of $1 " |
    grep -ac "^${file^^} "
}
# in_inbound NAME...: the inbound holds each NAME.
in_inbound() {
  local name
  for name in "$@"; do holds "$recv/inb" -name "$name" || fail "the inbound lacks $name"; done
}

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

# ---- names that repeat --------------------------------------------------------------------------
# shown[TIC]: the line the hook shows for a TIC file that waits or is handed on alone.
declare -A shown

# The weekly NODEDIFF.A23: each week a new file of that name and a new TIC file, sessions apart,
# the processor tossing in between.
case=week-one
pair TK000701.TIC NODEDIFF.A23 w1
queue 1 TK000701.TIC w1/NODEDIFF.A23
poll 'NODEDIFF.A23, week one' 1
a_member

# The processor fails once and leaves the pair in the hand-off directory; a new file of its name
# waits in the inbound until the processor has tossed the old one, and the next session enters it.
case=untossed
pair TK000801.TIC INFOPACK.ZIP i1
queue 1 TK000801.TIC i1/INFOPACK.ZIP
: >"$work/no-toss"
poll 'INFOPACK.ZIP, the processor failing once' 1
a_member
for name in INFOPACK.ZIP TK000801.TIC; do
  holds "$handoff" -name "$name" || fail "the hand-off directory lacks $name"
done

case=new-while-untossed
pair TK000802.TIC INFOPACK.ZIP i2
queue 1 TK000802.TIC i2/INFOPACK.ZIP
poll 'a new INFOPACK.ZIP, the old one not tossed' 1
no_member
line='  TK000802.TIC waits: the hand-off directory still holds INFOPACK.ZIP'
[ "$(said "$line")" -ge 1 ] || fail "the screen lacks '$line'"
in_inbound TK000802.TIC INFOPACK.ZIP
! holds "$handoff" -iname INFOPACK.ZIP || fail "the processor did not toss the old INFOPACK.ZIP"

# A lone file in the hand-off directory that no TIC file names (left there by hand, say): a pair
# of its name waits at every session while it is there, never entered, and is entered once it has
# been taken away. The first of these sessions enters the new INFOPACK.ZIP.
case=lone-file
echo "left here by hand" >"$handoff/allfiles.zip"
lone_line='  TK000901.TIC waits: the hand-off directory still holds allfiles.zip'
waited=0
# lone_waits: the pair of the lone file's name waited again at the last poll, in the inbound and
# unentered.
lone_waits() {
  local now
  now=$(said "$lone_line")
  [ "$now" -gt "$waited" ] || fail "poll $polls: the screen lacks '$lone_line'"
  waited=$now
  [ "$(entries_of TK000901.TIC)" -eq 0 ] ||
    fail "TK000901.TIC is entered while the lone file is there"
  in_inbound TK000901.TIC ALLFILES.ZIP
}
pair TK000901.TIC ALLFILES.ZIP
queue 1 TK000901.TIC ALLFILES.ZIP
poll 'a pair of the name of a lone file there' 1
a_member
lone_waits
[ "$(entries_of TK000802.TIC)" -eq 1 ] || fail "the new INFOPACK.ZIP is not entered once"

case=week-two
pair TK000702.TIC NODEDIFF.A23 w2
queue 1 TK000702.TIC w2/NODEDIFF.A23
poll 'NODEDIFF.A23, week two; the lone file there' 1
a_member
lone_waits

# binkd's NAME.1: two files of one name in one session, each with its TIC file. binkd saves the
# second as NEWFILES.TXT.1, so the second TIC file finds the first one's file: it waits, saying
# why, and waits on, since nothing gives NEWFILES.TXT.1 its name.
case="binkd NAME.1"
pair TK001001.TIC NEWFILES.TXT n1
pair TK001002.TIC NEWFILES.TXT n2
outcome[TK001002.TIC]=waits
sizes=("$(stat -c %s "$work/made/n1/NEWFILES.TXT")" "$(stat -c %s "$work/made/n2/NEWFILES.TXT")")
shown[TK001002.TIC]="  TK001002.TIC waits: NEWFILES.TXT is not its file (its size is \
${sizes[0]} bytes, the TIC file says ${sizes[1]})"
queue 1 TK001001.TIC n1/NEWFILES.TXT TK001002.TIC n2/NEWFILES.TXT
poll 'two files of one name: binkd NAME.1' 1
a_member
lone_waits
grep -qaF -- "${shown[TK001002.TIC]}" "$kdir/kalder.log" ||
  fail "the log lacks '${shown[TK001002.TIC]}'"
in_inbound TK001002.TIC NEWFILES.TXT.1
stays=(TK001002.TIC NEWFILES.TXT.1)

# Two TIC files of one file in one session: the first is entered and takes the file, the second is
# handed on alone, and the processor, finding no file for it, leaves it in the hand-off directory.
# The lone file is taken away first, and its name's pair is entered.
case=two-tics-one-file
pair TK001101.TIC SAMEFILE.ZIP
tic_for TK001102.TIC SAMEFILE.ZIP
outcome[TK001102.TIC]=alone
shown[TK001102.TIC]='  TK001102.TIC handed on without an entry: its file went with TK001101.TIC'
queue 1 TK001101.TIC SAMEFILE.ZIP TK001102.TIC
rm "$handoff/allfiles.zip"
poll 'two TIC files, one file; the lone file gone' 1
a_member
[ "$(entries_of TK000901.TIC)" -eq 1 ] ||
  fail "TK000901.TIC is not entered once the lone file is gone"

# Week three's run is killed between the file's move and its TIC file's move: the file is in the
# hand-off directory, its TIC file in the inbound, kalder.hof left behind. Week four comes in the
# next session: that run first moves the TIC file after its file, the new pair waits while the
# processor tosses the old one, and the session after enters it.
case=killed
pair TK000703.TIC NODEDIFF.A23 w3
queue 1 TK000703.TIC w3/NODEDIFF.A23
[ -z "$can_kill" ] || : >"$work/kill"
poll "NODEDIFF.A23, week three${can_kill:+: the run killed}" 1
a_member
if [ -n "$can_kill" ]; then
  [ -e "$kdir/kalder.hof" ] || fail "the killed run left no kalder.hof"
  holds "$handoff" -name NODEDIFF.A23 || fail "the killed run did not move the file"
  in_inbound TK000703.TIC
else
  echo "pipeline: strace cannot run here; week three's run is not killed"
fi

case=after-kill
pair TK000704.TIC NODEDIFF.A23 w4
queue 1 TK000704.TIC w4/NODEDIFF.A23
poll "NODEDIFF.A23, week four${can_kill:+: cut run completed}" 1
if [ -n "$can_kill" ]; then
  no_member
  for line in '  TK000703.TIC handed on: a run cut short had moved its file' \
    '  TK000704.TIC waits: the hand-off directory still holds NODEDIFF.A23'; do
    [ "$(said "$line")" -ge 1 ] || fail "the screen lacks '$line'"
  done
  [ ! -e "$kdir/kalder.hof" ] || fail "kalder.hof is still there"
  in_inbound TK000704.TIC NODEDIFF.A23
else
  a_member
fi

case=after-kill-entered
pair TK001201.TIC P1201.ZIP
queue 1 TK001201.TIC P1201.ZIP
poll 'a pair; week four entered' 1
a_member
[ "$(entries_of TK000704.TIC)" -eq 1 ] || fail "week four is not entered once"

# ---- the tally ---------------------------------------------------------------------------------
case=
expected=0 once=0 entries=0 lost=0 doubled=0 without=0 alone=0 waiting=0
names=()
for tic in "${tics[@]}"; do
  count=$(entries_of "$tic")
  entries=$((entries + count))
  if [ "$count" -gt 1 ]; then
    doubled=$((doubled + 1))
    fail "the entry of $tic is in the series $count times"
  fi
  if [ "${outcome[$tic]}" = entry ]; then
    expected=$((expected + 1))
    names+=("$tic" "${file_of[$tic]}")
    if [ "$count" -eq 1 ]; then
      once=$((once + 1))
    elif [ "$count" -eq 0 ] && holds "$recv/inb" -name "$tic"; then
      fail "$tic is still waiting in the inbound"
    elif [ "$count" -eq 0 ]; then
      lost=$((lost + 1))
      fail "$tic has no entry and has left the inbound"
    fi
    continue
  fi
  [ "$count" -eq 0 ] || fail "$tic has an entry"
  told=$(said "${shown[$tic]}")
  [ "$told" -ge 1 ] || fail "the screen lacks '${shown[$tic]}'"
  if [ "${outcome[$tic]}" = waits ]; then
    if holds "$recv/inb" -name "$tic"; then
      [ "$told" -eq 0 ] || waiting=$((waiting + 1))
    else
      lost=$((lost + 1))
      fail "$tic has no entry and has left the inbound"
    fi
  else
    names+=("$tic")
    if holds "$handoff" -name "$tic"; then
      [ "$told" -eq 0 ] || alone=$((alone + 1))
    else
      fail "the hand-off directory lacks $tic"
    fi
  fi
done
empty=$(entries "$kdir/OUT" -iname 'fms*.app' -empty | wc -l)
[ "$empty" -eq 0 ] || fail "$empty empty member(s) in the series"
all=$(cat "$kdir"/OUT/fms*.app 2>/dev/null | grep -ac '^[^ ]')
[ "$all" -eq "$entries" ] || fail "the series holds $all entries, $entries of them for the pairs sent"

# Each TIC file the processor took came with its own file: the one of its name beside it, of the
# size and CRC-32 its Size and Crc lines give. One it left in the hand-off directory found no file.
while read -r path; do
  name=$(tr -d '\r' <"$path" | sed -n 's/^File //p')
  file=$(entries "${path%/*}" -type f -iname "$name" -print -quit)
  if [ -z "$file" ] || [ "$(tic_checks "$file")" != "$(grep -a '^Size \|^Crc ' "$path")" ]; then
    without=$((without + 1))
    fail "the processor took ${path#"$base/"} without its file"
  fi
done < <(find "$base" -mindepth 2 -type f -iname '*.tic')
while read -r tic; do
  if [ "${outcome[$tic]:-}" != alone ]; then
    without=$((without + 1))
    fail "the processor left $tic in the hand-off directory without its file"
  fi
done < <(entries "$handoff" -iname '*.tic' -printf '%f\n')

held=$( (
  entries "$handoff" -printf '%f\n'
  find "$base" -mindepth 1 ! -type d -printf '%f\n'
) | sort)
want=$(printf '%s\n' "${names[@]}" | sort)
[ "$held" = "$want" ] || fail "the hand-off directory and the file base hold: $(echo "$held" | tr '\n' ' ')"
left=$(entries "$recv/inb" -printf '%f\n' | sort | tr '\n' ' ')
[ "$left" = "$(printf '%s\n' "${stays[@]}" | sort | tr '\n' ' ')" ] ||
  fail "the inbound holds: $left"
[ ! -e "$kdir/kalder.hof" ] || fail "kalder.hof is left: $(cat "$kdir/kalder.hof")"

printf '\n%4s  %-44s %8s %8s\n' poll case sessions members
printf '%s\n' "${rows[@]}"
echo
printf '%-60s %6d\n' sessions "$sessions" 'entries expected' "$expected" 'delivered once' "$once" \
  'lost (no entry, gone from the inbound)' "$lost" 'doubled (an entry more than once)' "$doubled" \
  'empty members' "$empty" 'TIC files the processor had without their file' "$without" \
  'TIC files handed on alone, their file gone with another' "$alone" \
  'still waiting in the inbound, the reason shown' "$waiting"
if [ "$failures" -ne 0 ]; then
  echo "--- the end of the receiving node's log"
  tail -n 20 "$recv/binkd.log"
  echo "--- the end of its screen (the exec line's output)"
  tail -n 20 "$recv/screen.txt" | LC_ALL=C tr -cd '\11\12\15\40-\176'
fi
finish pipeline
