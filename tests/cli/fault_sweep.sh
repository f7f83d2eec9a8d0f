#!/usr/bin/env bash
# The fault sweep: whole runs of the real binary under injected system call failures, concurrent
# runs on one tree and a planted link, each followed by a check of what must hold after any run:
#   - the inbound files are untouched (names, bytes, modification times);
#   - no series member is lost or changed: each old fmsN.app is found, unchanged, as fmsN+1.app,
#     or (when the rotation stopped before it) as fmsN.app; content only ever moves up;
#   - fms1.app in the output directory is absent, the old newest member, or byte for byte (entry
#     dates masked) what a fault-free run delivers; never partial, never a link; nothing outside
#     the tree is written;
#   - a run whose log reports success ("copied to" and "KALDER run successfully completed", no
#     error text) delivered every entry of a fault-free run; a run that did not reports an error
#     (in the log; on the screen or standard error when the log is what failed, or when the run
#     could not start: its lock or its directory);
#   - the program never aborts or dies from a signal, and never hangs (20 seconds a run).
# The hand-off rows run with --hand-off HAND --exit-status (HAND beside IN), under a fault or a
# kill, and then once more without either, as the next run from cron would; the series checks
# above hold after each of the two runs (after the second, each member that is no old one holds
# only entries of a fault-free delivery), the inbound's check gives way to these:
#   - nothing is lost: each file of IN is in IN or in HAND (name, size, modification time and
#     bytes), what HAND held stays, and neither directory gains a file;
#   - a TIC file and the file it names are in one directory, or the first run left them split
#     and kalder.hof lists the pair; after the second run they always are, and kalder.hof is gone;
#   - a first run that ends with status 0 has moved into HAND each pair entered in its fms1.app;
#   - after the second run each pair a fault-free run enters is entered in some member of the
#     series (twice is allowed: a kill between the delivery and the moves), IN and HAND hold what
#     they hold after a fault-free run, and that run reported no failed move.
#
#   tests/cli/fault_sweep.sh [OPTIONS] path/to/kalder
#     --quick          15 positions of each system call, spread evenly, and 5 concurrent trials
#                      a row (about 15 seconds)
#     --full           every position N of every system call with each of EIO, ENOSPC and EACCES
#                      in every row (every kill position too), and five times the concurrent
#                      trials (a longer sweep by hand)
#     --cases=LIST     only the table rows whose kind or kind/tree matches one of the
#                      comma-separated globs: --cases=concurrent  --cases=inject/demo,planted
#     --syscalls=LIST  only these system calls in the inject and hand-off rows:
#                      --syscalls=write,rename
#     --errnos=LIST    these errors in every inject and handoff row instead of the table's:
#                      --errnos=EINTR,EDQUOT
#     --jobs=N         runs at once (default: the number of processors)
#     --keep           keep the directories of runs that breached (their paths are printed)
#
# The default sweep (what CI runs) takes about a minute on a machine with 15 processors: every
# position of every system call on the demo and the large tree, every fault and kill of a
# hand-off run of the demo tree and some hundreds of the short tree. A row's CAP bounds it when a
# tree grows. Needs strace.
# Breaches listed in `known` are reported but do not fail the sweep; a known breach that the
# default sweep no longer meets is reported too, so that its line can be removed.
# Without errexit or pipefail: the runs fail by design and every check reads what a failed run
# left, whole or not; each finding is counted, none ends a worker.
set -u
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# ---- the cases ---------------------------------------------------------------------------
# inject TREE CAP SYSCALLS ERRNOS: every system call in SYSCALLS fails once with each of ERRNOS,
#   at the N-th such call of the run (strace -e inject=SYSCALL:error=ERRNO:when=N), N from 1 to
#   the count of that call in a clean run of TREE; at most CAP positions of a call, spread evenly
#   over the count ("all": every position). --quick makes CAP 15 (CAP/8, "all" counting as 120);
#   --full makes every CAP "all" and every row's errors EIO,ENOSPC,EACCES.
# concurrent TREE RUNS TRIALS: RUNS runs started together on one tree, no outside lock.
# planted TREE TARGET: OUT/.fms1.app.copy is a symbolic link before the run, to ../victim.txt
#   (TARGET relative) or to a file beside the tree by its absolute path (TARGET outside).
# Trees: demo (the demo BBS tree, fms1-2.app), large (145 TIC files with their program files, the
# most the tables hold, a 300-area file, fms1-50.app), short (large with fms1-5.app only).
# A tree name +link plants the link ../victim.txt for every run of the row.
# handoff TREE CAP SYSCALLS ERRNOS: as inject, each run with --hand-off HAND --exit-status and
#   followed by a run with the same options and no fault; N counts the calls of a clean hand-off
#   run of TREE.
# handkill TREE CAP SYSCALLS: as handoff, the first run killed (SIGKILL) as it enters the N-th
#   such call, the call not made.
# Hand-off trees, each with HAND beside IN: demo (the demo tree and a TIC file without a file
# line), repeats (demo and three TIC files more: a second one of FSXINFO.ZIP, one whose file's
# name HAND holds in another case and one whose file is not its own) and short.
all_calls=openat,read,write,close,renameat,renameat2,unlinkat,fsync,newfstatat,getdents64,utimensat,flock,fcntl
hand_calls=$all_calls,fstatfs
errnos=EIO,ENOSPC,EACCES
cases="
inject      demo        all  $all_calls                  $errnos
inject      large       all  $all_calls                  $errnos
inject      demo+link   all  openat,unlinkat,renameat2,newfstatat,close,write,fsync  EIO
concurrent  demo        2    20
concurrent  demo        4    20
concurrent  demo        10   20
concurrent  short       2    20
concurrent  short       4    20
concurrent  short       10   20
planted     demo        relative
planted     large       relative
planted     demo        outside
handoff     demo        all  $hand_calls                 $errnos
handoff     repeats     all  $hand_calls                 EIO
handoff     short       40   openat,newfstatat,renameat2,fsync,getdents64,unlinkat,flock  $errnos
handkill    demo        all  $hand_calls
handkill    repeats     all  openat,renameat2,fsync,unlinkat,write
handkill    short       40   openat,renameat2,fsync,unlinkat
"

# Breaches that are known and being mended: CASE-GLOB KIND, one a line. Reported, not failed on.
known="
"

# ---- common ------------------------------------------------------------------------------
# The error reports' texts, in the log and on the screen; some log forms have no "Error" line.
error_re='Error|runtime error occured|was not copied|still exists|Dlerror|Disk is Full|'
error_re+='Hardware Problem|already open|could not find the|Consider the possibility'
# A pair the hand-off holds back for a failed look or read says so.
error_re+='|waits: .* cannot be (looked at|read)|could not be moved to the hand-off directory'
# What the program writes to standard error when it cannot start a run or keep its log.
start_error_re='^kalder: cannot |^kalder: another run holds'
success_line='  KALDER run successfully completed'
copied_line='  .\FMS1.APP copied to .\OUT'
# A run that waits for the lock says so on standard error; that is no report of a failure.
waiting_line='^kalder: waiting for another run to end (kalder.lck)$'
# What a hand-off run says of a pair that a failure holds back or leaves in the inbound.
hand_error_re='^  [^ ]+ waits: .* cannot be read: |could not be moved to the hand-off directory: |'
hand_error_re+='stays in the inbound: |^kalder: cannot complete kalder.hof'

# The sum of an entry file with its entry dates masked.
masked_sum() { mask_dates <"$1" | md5sum | cut -c1-32; }

# Names, types, sizes, modes, modification times and bytes of the inbound directory.
inbound_signature() {
  (cd "$1" && {
    find IN -printf '%P %y %s %m %T@\n' | LC_ALL=C sort
    find IN -type f -print0 | LC_ALL=C sort -z | xargs -0 -r md5sum
  } | md5sum | cut -c1-32)
}

# "N md5 NAME" for each fmsN.app in a directory (any case), one a line; other files are left out.
series_sums() {
  local sum name
  (cd "$1" && find . -maxdepth 1 \( -type f -o -type l \) -iname 'fms*.app' -printf '%P\0' |
    xargs -0 -r md5sum 2>/dev/null) |
    while read -r sum name; do
      [[ ${name,,} =~ ^fms([0-9]+)\.app$ ]] && echo "$((10#${BASH_REMATCH[1]})) $sum $name"
    done
}

# ---- one run and its checks (the worker) ---------------------------------------------------
breaches=()
breach() { breaches+=("$1:$2"); }

# Checks the series in OUT against the old one. Mode single: one run; mode many: several runs;
# mode hand: one hand-off run, whose fms1.app may lack whole entries of pairs that wait when the
# run reports a failure; mode after: the hand-off run after it, whose delivery holds those.
check_series() {
  local mode=$1 dir=$2 tpl=$3 success=$4 copies=${5:-0}
  local -A old=() seen=() names=()
  local n sum name k f deliveries=0
  while read -r n sum name; do old[$n]=$sum; done <"$tpl/old.sums"
  local expected
  expected=$(cat "$tpl/expected.sum")
  local fms1=none
  while read -r k sum name; do
    if [ -n "${names[$k]:-}" ]; then breach member-duplicated "fms$k.app as $name and ${names[$k]}"; fi
    names[$k]=$name
    f="$dir/tree/OUT/$name"
    if [ "$mode" = single ] || [ "$mode" = hand ]; then
      if [ "$k" -ge 2 ] && [ "${old[$((k - 1))]:-}" = "$sum" ]; then
        seen[$((k - 1))]=1
      elif [ "${old[$k]:-}" = "$sum" ]; then
        seen[$k]=1
        [ "$k" = 1 ] && fms1=old
      elif [ "$k" = 1 ] && [ "$(masked_sum "$f")" = "$expected" ]; then
        fms1=delivered
      elif [ "$k" = 1 ] && [ "$mode" = hand ] && [ "$success" = no ] && whole_entries "$f" "$tpl"; then
        fms1=delivered
      elif [ "$k" = 1 ]; then
        fms1=partial
        if [ "$success" = yes ]; then
          breach short-success "success reported, OUT/$name holds $(grep -c . "$f") lines, not $(cat "$tpl/expected.lines")"
        else
          breach partial-fms1 "OUT/$name is neither the old fms1.app nor a full delivery ($(wc -c <"$f") bytes)"
        fi
      else
        breach member-changed "OUT/$name is neither old fms$((k - 1)).app nor old fms$k.app"
      fi
    else
      local found=no j
      for j in "${!old[@]}"; do
        if [ "${old[$j]}" = "$sum" ] && [ "$j" -le "$k" ]; then
          seen[$j]=1
          found=yes
        fi
      done
      if [ "$found" = no ]; then
        if [ "$(masked_sum "$f")" = "$expected" ]; then
          deliveries=$((deliveries + 1))
        elif [ "$mode" = after ] && whole_entries "$f" "$tpl"; then
          deliveries=$((deliveries + 1))
        else
          breach member-corrupt "OUT/$name is neither an old member nor a full delivery ($(wc -c <"$f") bytes, $(tr -cd '\0' <"$f" | wc -c) NUL bytes)"
        fi
      fi
    fi
  done < <(series_sums "$dir/tree/OUT")
  for f in "$dir"/tree/OUT/*; do
    [ -L "$f" ] && breach link-delivered "OUT/${f##*/} is a symbolic link to $(readlink "$f")"
  done
  for n in "${!old[@]}"; do
    [ -n "${seen[$n]:-}" ] || breach member-lost "old fms$n.app is gone"
  done
  if [ "$mode" = single ] || [ "$mode" = hand ]; then
    if [ "$success" = yes ] && [ "$fms1" != delivered ] && [ "$fms1" != partial ]; then
      breach success-undelivered "success reported, OUT holds no delivered fms1.app"
    fi
  elif [ "$deliveries" -lt "$copies" ]; then
    breach copy-missing "$copies run(s) reported a copy, OUT holds $deliveries delivered member(s)"
  fi
}

# Status and standard error of a run: an abort, a death by signal or a hang is a breach.
check_status() {
  local status=$1 err=$2 what=$3
  if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    breach hang "$what did not end within 20 s"
  elif [ "$status" -ge 128 ]; then
    breach abort "$what ended with status $status"
  fi
  if grep -q 'terminate called\|Aborted\|Segmentation' "$err" 2>/dev/null; then
    breach abort "$what: $(head -c 200 "$err" | tr '\n' ' ')"
  fi
}

# Sets outcome: success, error (reported), loader (the dynamic loader failed, nothing ran) or
# unreported; success is judged from the log.
judge_run() {
  local tree=$1 screen=$2 err=$3 log="$1/kalder.log"
  if [ -f "$log" ] && grep -qF -- "$copied_line" "$log" && grep -qF -- "$success_line" "$log" &&
    ! grep -qE -- "$error_re" "$log"; then
    outcome=success
  elif [ -f "$log" ] && grep -qE -- "$error_re" "$log"; then
    outcome=error
  elif grep -qE -- "$error_re" "$screen" || grep -qE -- "$start_error_re" "$err"; then
    outcome=error-screen
  elif grep -q 'error while loading shared libraries' "$err"; then
    outcome=loader
  else
    outcome=unreported
    breach unreported-failure "no success and no error report (status $status)"
  fi
}

plant_link() {  # plant_link DIR TARGET
  local target=$2
  printf 'A file of the sysop, beside the BBS tree.\n' >"$1/tree/victim.txt"
  printf 'A file of the sysop, outside the BBS tree.\n' >"$1/victim.txt"
  case $target in
    relative) target=../victim.txt ;;
    outside) target="$1/victim.txt" ;;
  esac
  ln -s "$target" "$1/tree/OUT/.fms1.app.copy"
  md5sum "$1/tree/victim.txt" "$1/victim.txt" >"$1/victims.sum"
}

check_victims() {
  [ -f "$1/victims.sum" ] || return 0
  md5sum --quiet -c "$1/victims.sum" >/dev/null 2>&1 ||
    breach outside-written "a file the planted link points to was written"
  local extra f
  extra=
  for f in "$1"/* "$1"/.[!.]*; do
    [ -e "$f" ] || [ -L "$f" ] || continue
    case ${f##*/} in tree | victim.txt | victims.sum | screen.* | err.*) ;; *) extra+=" ${f##*/}" ;; esac
  done
  [ -z "$extra" ] || breach outside-written "files appeared beside the tree: $extra"
}

fresh_tree() {  # fresh_tree DIR TREE
  local tree=${2%+link}
  mkdir -p "$1"
  cp -a "$scratch/tpl/$tree/tree" "$1/tree"
  [ "$tree" = "$2" ] || plant_link "$1" relative
}

finish_case() {  # finish_case DIR CASE
  local dir=$1 case=$2 tpl=$3
  [ "$(inbound_signature "$dir/tree")" = "$(cat "$tpl/in.sig")" ] ||
    breach inbound-changed "the inbound directory changed"
  check_victims "$dir"
  local b list=
  for b in "${breaches[@]}"; do list+="${list:+;}$b"; done
  printf '%s|%s|%s\n' "$case" "$outcome" "$list"
  if [ "${#breaches[@]}" -gt 0 ] && [ "$keep" = yes ]; then
    echo "$case" >"$dir/case"
  else
    rm -rf "$dir"
  fi
}

# inject TREE SYSCALL ERRNO N (N 0: a clean run under strace)
work_inject() {
  local tree=$1 sys=$2 err=$3 n=$4 dir="$scratch/run/$1.$2.$3.$4"
  local tpl="$scratch/tpl/${tree%+link}" case="inject/$tree/$sys/$err/$n"
  [ "$n" = 0 ] && case="clean/$tree"
  breaches=()
  fresh_tree "$dir" "$tree"
  local inject=(-e "trace=$sys" -e "inject=$sys:error=$err:when=$n")
  [ "$n" = 0 ] && inject=(-e "trace=$sys")
  (cd "$dir/tree" && exec timeout -k 5 20 strace -f --seccomp-bpf -qq -o /dev/null "${inject[@]}" \
    "$kalder" >"$dir/screen.txt" 2>"$dir/err.txt")
  status=$?
  check_status "$status" "$dir/err.txt" "the run"
  judge_run "$dir/tree" "$dir/screen.txt" "$dir/err.txt"
  [ "$n" = 0 ] && [ "$outcome" != success ] && breach clean-run-failed "a run without faults did not succeed"
  check_series single "$dir" "$tpl" "$([ "$outcome" = success ] && echo yes || echo no)"
  finish_case "$dir" "$case" "$tpl"
}

# concurrent TREE RUNS TRIAL
work_concurrent() {
  local tree=$1 runs=$2 trial=$3 dir="$scratch/run/concurrent.$1.$2.$3"
  local tpl="$scratch/tpl/$tree" case="concurrent/$tree/$runs/$trial"
  breaches=()
  fresh_tree "$dir" "$tree"
  local i pids=() copies=0 go="$dir/go"
  for ((i = 1; i <= runs; i++)); do
    (cd "$dir/tree" && until [ -e "$go" ]; do :; done &&
      exec timeout -k 5 20 "$kalder" >"$dir/screen.$i" 2>"$dir/err.$i") &
    pids+=($!)
  done
  sleep 0.02
  : >"$go"
  outcome=
  for ((i = 1; i <= runs; i++)); do
    wait "${pids[$((i - 1))]}"
    status=$?
    check_status "$status" "$dir/err.$i" "run $i"
    local screen="$dir/screen.$i"
    if grep -qF -- "$copied_line" "$screen" && grep -qF -- "$success_line" "$screen" &&
      ! grep -qE -- "$error_re" "$screen"; then
      copies=$((copies + 1))
      outcome+=S
    elif grep -qE -- "$error_re" "$screen" || grep -qv -- "$waiting_line" "$dir/err.$i"; then
      outcome+=E
    else
      outcome+=U
      breach unreported-failure "run $i: no success and no error report (status $status)"
    fi
  done
  rm -f "$go"
  check_series many "$dir" "$tpl" no "$copies"
  finish_case "$dir" "$case" "$tpl"
}

# planted TREE TARGET
work_planted() {
  local tree=$1 target=$2 dir="$scratch/run/planted.$1.$2"
  local tpl="$scratch/tpl/$tree" case="planted/$tree/$target"
  breaches=()
  fresh_tree "$dir" "$tree"
  plant_link "$dir" "$target"
  (cd "$dir/tree" && exec timeout -k 5 20 "$kalder" >"$dir/screen.txt" 2>"$dir/err.txt")
  status=$?
  check_status "$status" "$dir/err.txt" "the run"
  judge_run "$dir/tree" "$dir/screen.txt" "$dir/err.txt"
  check_series single "$dir" "$tpl" "$([ "$outcome" = success ] && echo yes || echo no)"
  finish_case "$dir" "$case" "$tpl"
}

# ---- hand-off runs -------------------------------------------------------------------------
# "PATH TYPE SIZE MTIME MD5" for each entry of IN and HAND in TREE (no MD5 for one that is no
# file), sorted by path.
hand_files() {
  (cd "$1" && LC_ALL=C join -a 1 \
    <(find IN HAND -mindepth 1 -printf '%p %y %s %T@\n' | LC_ALL=C sort -k1,1) \
    <(find IN HAND -mindepth 1 -type f -print0 | xargs -0 -r md5sum | awk '{ print $2, $1 }' |
      LC_ALL=C sort -k1,1))
}

# The entries of an fmsN.app with their dates masked, one a line: its first line and its
# continuation lines joined by \001.
entry_blocks() {
  mask_dates <"$1" | awk '/^ / { b = b "\001" $0; next } { if (n++) print b; b = $0 } END { if (n) print b }'
}

# whole_entries FILE TPL: FILE holds whole entries of a fault-free delivery (TPL/expected.blocks)
# and nothing else.
whole_entries() {
  [ -s "$1" ] || return 0
  [ "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' ')" = 0a ] &&
    ! entry_blocks "$1" | grep -qvxFf "$2/expected.blocks"
}

# The names of the entries of the fmsN.app files given, one a line (first lines of entries only).
entry_names() {
  [ "$#" -gt 0 ] || return 0
  cat -- "$@" 2>/dev/null | awk '/^[^ ]/ { print $1 }' | LC_ALL=C sort -u
}

# check_hand PHASE DIR TPL STATUS: the files of IN and HAND after the first run (PHASE first) or
# the second (PHASE second). Sets split_listed when a pair is split and kalder.hof lists it.
check_hand() {
  local phase=$1 dir=$2 tpl=$3 status=$4 t="$2/tree"
  local -A now=() place=()
  local p rest name tic file
  while read -r p rest; do now[$p]=$rest; done < <(hand_files "$t")
  while read -r p rest; do
    name=${p#*/}
    if [ "$p" = "HAND/$name" ]; then
      [ "${now[$p]:-}" = "$rest" ] || breach hand-file-changed "$p, there before the run, is gone or changed"
      unset "now[$p]"
      continue
    fi
    if [ "${now[IN/$name]:-}" = "$rest" ] && [ "${now[HAND/$name]:-}" = "$rest" ]; then
      breach file-doubled "$name is in IN and in HAND"
    elif [ "${now[IN/$name]:-}" = "$rest" ]; then
      place[$name]=IN
    elif [ "${now[HAND/$name]:-}" = "$rest" ]; then
      place[$name]=HAND
    else
      breach file-lost "IN/$name is neither in IN nor in HAND as it was"
    fi
    unset "now[IN/$name]" "now[HAND/$name]"
  done <"$tpl/files"
  for p in "${!now[@]}"; do breach stray-file "$p appeared"; done
  local -A waits=()
  while read -r p; do waits[${p#IN/}]=1; done < <(grep '^IN/' "$tpl/places")
  while IFS=$'\t' read -r tic file; do
    if [ "${place[$tic]:-}" = HAND ] && [ -n "${waits[$tic]:-}" ]; then
      breach held-pair-handed-on "$tic, which waits in a fault-free run, is in HAND"
    fi
  done <"$tpl/pairs"
  while IFS=$'\t' read -r tic file; do
    [ -n "${place[$tic]:-}" ] || continue
    [ -n "${place[$file]:-}" ] || continue
    [ "${place[$tic]}" != "${place[$file]}" ] || continue
    if [ "$phase" = first ] && grep -qxF "$tic"$'\t'"$file" "$t/kalder.hof" 2>/dev/null; then
      split_listed=yes
    else
      breach pair-split "$tic is in ${place[$tic]}, $file in ${place[$file]}$([ "$phase" = first ] &&
        echo ", not listed in kalder.hof")"
    fi
  done <"$tpl/pairs"
  if [ "$phase" = first ] && [ "$status" = 0 ]; then
    local -A entered=()
    local fms1 line
    mapfile -t fms1 < <(fms1_in "$t/OUT" -type f)
    [ "${#fms1[@]}" = 0 ] || while read -r line; do entered[$line]=1; done < <(mask_dates <"${fms1[0]}")
    while IFS=$'\t' read -r line tic file; do
      [ -n "${entered[$line]:-}" ] || continue
      if [ "${place[$tic]:-}" != HAND ] || [ "${place[$file]:-}" != HAND ]; then
        breach left-with-status-0 \
          "status 0, $tic entered, it is in ${place[$tic]:-neither}, $file in ${place[$file]:-neither}"
      fi
    done <"$tpl/entries"
  fi
  local doubled
  doubled=$(fms1_in "$t/OUT" -type f -exec cat {} + | awk '/^[^ ]/ { print $1 }' | LC_ALL=C sort | uniq -d |
    tr '\n' ' ')
  [ -z "$doubled" ] || breach entry-doubled "fms1.app enters ${doubled% } twice"
  [ "$phase" = second ] || return 0
  [ ! -e "$t/kalder.hof" ] ||
    breach journal-left "kalder.hof is left: $(tail -n +3 "$t/kalder.hof" | tr '\t\n' ': ')"
  local -A entered=()
  while read -r name; do entered[$name]=1; done < <(entry_names "$t"/OUT/*)
  while IFS=$'\t' read -r tic file name; do
    [ -n "${entered[$name]:-}" ] || breach entry-lost "$name ($tic) is entered in no member of the series"
  done <"$tpl/entered"
  local places
  places=$(hand_files "$t" | cut -d' ' -f1)
  [ "$places" = "$(cat "$tpl/places")" ] ||
    breach not-handed-on "IN and HAND differ from a fault-free run's: $(diff <(echo "$places") "$tpl/places" |
      sed -n 's/^\([<>]\) /\1/p' | tr '\n' ' ')"
}

# handoff TREE SYSCALL ERRNO N: the hand-off run with the fault (ERRNO KILL: killed as it enters
# the N-th call; N 0: a clean run under strace), then the run without one.
work_handoff() {
  local tree=$1 sys=$2 err=$3 n=$4 dir="$scratch/run/hand.$1.$2.$3.$4"
  local tpl="$scratch/tpl/hand-$1" case="handoff/$1/$2/$3/$4"
  [ "$err" = KILL ] && case="handkill/$1/$2/$4"
  [ "$n" = 0 ] && case="clean/hand-$1"
  breaches=()
  mkdir -p "$dir"
  cp -a "$tpl/tree" "$dir/tree"
  # A signal is injected only without --seccomp-bpf.
  local tracer=(strace -f --seccomp-bpf -qq -o /dev/null -e "trace=$sys")
  case $err/$n in
    */0) ;;
    KILL/*) tracer=(strace -f -qq -o /dev/null -e "trace=$sys" -e "inject=$sys:signal=SIGKILL:when=$n") ;;
    *) tracer+=(-e "inject=$sys:error=$err:when=$n") ;;
  esac
  { (cd "$dir/tree" && exec timeout -k 5 20 "${tracer[@]}" "$kalder" --hand-off HAND --exit-status \
    >"$dir/screen.txt" 2>"$dir/err.txt"); } 2>/dev/null
  status=$?
  local first split_listed=no
  if [ "$err" = KILL ] && [ "$status" = 137 ]; then
    first=killed
    check_status 0 "$dir/err.txt" "the run"
  else
    check_status "$status" "$dir/err.txt" "the run"
    judge_run "$dir/tree" "$dir/screen.txt" "$dir/err.txt"
    # A pair held back by a failure is told of in the log by its own line.
    if [ "$outcome" = success ] && grep -qE -- "$hand_error_re" "$dir/tree/kalder.log"; then outcome=error; fi
    first=$outcome
    [ "$n" = 0 ] && [ "$outcome" != success ] && breach clean-run-failed "a run without faults did not succeed"
  fi
  check_series hand "$dir" "$tpl" "$([ "$first" = success ] && echo yes || echo no)"
  check_hand first "$dir" "$tpl" "$status"
  # The second run, with a log of its own.
  [ -f "$dir/tree/kalder.log" ] && mv "$dir/tree/kalder.log" "$dir/first.log"
  { (cd "$dir/tree" && exec timeout -k 5 20 "$kalder" --hand-off HAND --exit-status \
    >"$dir/screen.2" 2>"$dir/err.2"); } 2>/dev/null
  status=$?
  check_status "$status" "$dir/err.2" "the second run"
  judge_run "$dir/tree" "$dir/screen.2" "$dir/err.2"
  local moves
  moves=$(grep -E 'could not be moved|stays in the inbound' "$dir/err.2" | head -n 2 | tr '\n' ' ')
  [ -z "$moves" ] || breach second-run-move-failed "$moves"
  check_series after "$dir" "$tpl" no
  check_hand second "$dir" "$tpl" "$status"
  local b list=
  for b in "${breaches[@]}"; do list+="${list:+;}$b"; done
  printf '%s|%s|%s|%s\n' "$case" "$first" "$list" "$([ "$split_listed" = yes ] && echo split-listed)"
  if [ "${#breaches[@]}" -gt 0 ] && [ "$keep" = yes ]; then
    echo "$case" >"$dir/case"
  else
    rm -rf "$dir"
  fi
}

if [ "${1:-}" = --worker ]; then  # --worker KALDER SCRATCH KEEP then jobs of five words each
  kalder=$2 scratch=$3 keep=$4
  shift 4
  while [ "$#" -ge 5 ]; do
    case $1 in
      inject) work_inject "$2" "$3" "$4" "$5" ;;
      concurrent) work_concurrent "$2" "$3" "$4" ;;
      planted) work_planted "$2" "$3" ;;
      handoff) work_handoff "$2" "$3" "$4" "$5" ;;
    esac
    shift 5
  done
  exit 0
fi

# ---- the sweep -----------------------------------------------------------------------------
mode=default filter='' syscall_filter='' errno_filter='' keep=no kalder=''
jobs=$(nproc 2>/dev/null || echo 4)
for arg in "$@"; do
  case $arg in
    --quick) mode=quick ;;
    --full) mode=full ;;
    --cases=*) filter=${arg#--cases=} ;;
    --syscalls=*) syscall_filter=${arg#--syscalls=} ;;
    --errnos=*) errno_filter=${arg#--errnos=} ;;
    --jobs=*) jobs=${arg#--jobs=} ;;
    --keep) keep=yes ;;
    -*) echo "fault_sweep: unknown option $arg" >&2; exit 2 ;;
    *) kalder=$arg ;;
  esac
done
if [ -z "$kalder" ] || [ ! -x "$kalder" ]; then
  echo "usage: tests/cli/fault_sweep.sh [--quick|--full] [--cases=LIST] [--syscalls=LIST] [--jobs=N] [--keep] path/to/kalder" >&2
  exit 2
fi
command -v strace >/dev/null || { echo "fault_sweep: strace is not installed" >&2; exit 2; }
kalder=$(realpath "$kalder")
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kalder-sweep-XXXXXX")
[ "$keep" = yes ] || trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/run" "$scratch/tpl"
started=$(date +%s)

wanted() {  # wanted KIND TREE: the row passes --cases
  [ -z "$filter" ] && return 0
  local p
  IFS=, read -ra pats <<<"$filter"
  for p in "${pats[@]}"; do
    # shellcheck disable=SC2053 # $p is a glob from --cases, matched as one
    [[ $1 == $p || $1/$2 == $p ]] && return 0
  done
  return 1
}

# The large tree: 145 TIC files and their program files, a 300-area area file, fms1-50.app. awk
# writes the program files and gives each TIC file's number, file name, area and description on
# a line; the TIC files are written from those, each with its file's Size and Crc lines.
make_large_tree() {
  local base=$1 n i name area desc
  new_tree "$base" "Sweep BBS" KALDER.ARE DL44 "fault sweep settings"
  awk 'BEGIN { for (k = 0; k < 300; k++)
    printf "AREA D:\\FILES\\A%03d AREA%03d\r\n  1:123/45 PASSWORD\r\nCode %03d\r\n", k, k, k }' \
    >"$base/KALDER.ARE"
  awk -v dir="$base/IN" 'BEGIN {
    n = split("archive utility nodelist difference file for zone weekly update of the infopack " \
      "with fast viewer packer tools and docs menu driven manager that packs unpacks tests " \
      "lists members writes log every action print contents attached printer save text", w, " ")
    seed = 1994
    for (i = 0; i < 145; i++) {
      name = sprintf("PRG%05d.ZIP", i)
      data = ""
      for (j = 0; j < 2000 + i; j++) data = data sprintf("%c", 65 + (i + j) % 26)
      printf "%s", data > (dir "/" name); close(dir "/" name)
      seed = (seed * 1103515245 + 12345) % 2147483648
      words = 25 + seed % 16; desc = ""
      for (j = 0; j < words; j++) {
        seed = (seed * 1103515245 + 12345) % 2147483648
        desc = desc (j ? " " : "") w[1 + int(seed / 65536) % n]
      }
      printf "%06d\t%s\t%03d\t%s\n", i, name, (i * 7) % 300, desc
    }
  }' | while IFS=$'\t' read -r i name area desc; do
    {
      crlf "Created by a TIC processor 1.9" "File ${name,,}" "Area area$area" "Areadesc Sweep area" \
        "Desc $desc" "From 1:123/4" "To 1:123/45" "Origin 1:1/0"
      tic_checks "$base/IN/$name"
      crlf "Path 1:1/0 1672531200 Sun Jan 01 00:00:00 2023 UTC" "Seenby 1:1/0" "Pw PLACEHOLDER"
    } >"$base/IN/TK$i.TIC"
  done
  for ((n = 1; n <= 50; n++)); do
    printf 'OLD%05d.ZIP      1200  01-01-94  An older entry %d%20sUTL\r\n' "$n" "$n" "" >"$base/OUT/fms$n.app"
  done
}

# A template tree with what the checks compare against: the inbound signature, the old series,
# the masked sum of a fault-free delivery and the count of each system call in a clean run.
make_template() {
  local name=$1 tpl="$scratch/tpl/$1"
  mkdir -p "$tpl"
  case $name in
    demo) cp -a "$root/examples/bbs" "$tpl/tree" ;;
    large) make_large_tree "$tpl/tree" ;;
    short) make_large_tree "$tpl/tree" && rm -f "$tpl"/tree/OUT/fms{6..50}.app ;;
  esac
  inbound_signature "$tpl/tree" >"$tpl/in.sig"
  series_sums "$tpl/tree/OUT" >"$tpl/old.sums"
  rm -rf "$tpl/clean"
  cp -a "$tpl/tree" "$tpl/clean"
  (cd "$tpl/clean" && strace -f --seccomp-bpf -qq -o "$tpl/trace" -e "trace=$all_calls" "$kalder" \
    >"$tpl/clean.screen" 2>&1)
  local delivered
  delivered=$(fms1_in "$tpl/clean/OUT" -type f | head -n 1)
  if [ -z "$delivered" ] || ! grep -qF -- "$success_line" "$tpl/clean/kalder.log"; then
    echo "fault_sweep: a fault-free run on the $name tree did not deliver" >&2
    cat "$tpl/clean.screen" >&2
    exit 1
  fi
  masked_sum "$delivered" >"$tpl/expected.sum"
  grep -c . "$delivered" >"$tpl/expected.lines"
  sed -E 's/^[0-9]+ +//; s/\(.*//' "$tpl/trace" | sort | uniq -c | awk '{ print $2, $1 }' >"$tpl/counts"
  rm -rf "$tpl/clean"
}

# The hand-off trees of the demo BBS, with HAND and a TIC file without a file line (handed on
# alone); repeats (names that repeat) adds a second TIC file of FSXINFO.ZIP (handed on alone), a
# pair whose file's name HAND holds in another case and one whose file is not the one its TIC file
# describes (both wait).
make_hand_demo() {
  local base=$1
  cp -a "$root/examples/bbs" "$base"
  mkdir "$base/HAND"
  crlf "Created by DemoTic 1.9" "Area fsx_info" "Desc An announcement without a file" \
    "From 1:123/4" "Pw PASSWORD" >"$base/IN/TK230009.TIC"
  [ "$2" = repeats ] || return 0
  { crlf "Created by DemoTic 1.9" "File FSXINFO.ZIP" "Area fsx_info" "Desc fsxNet info pack" \
    "From 1:123/5" && tic_checks "$base/IN/FSXINFO.ZIP" && crlf "Pw PASSWORD"; } >"$base/IN/TK230010.TIC"
  printf 'PK an older pack, arrived again\r\n' >"$base/IN/OLDPACK.ZIP"
  { crlf "Created by DemoTic 1.9" "File OLDPACK.ZIP" "Area utils" "Desc An old pack" &&
    tic_checks "$base/IN/OLDPACK.ZIP"; } >"$base/IN/TK230011.TIC"
  printf 'PK an older pack, handed on before and not yet tossed\r\n' >"$base/HAND/oldpack.zip"
  printf 'nodelist difference for day 030, received in part' >"$base/IN/NODEDIFF.A30"
  { crlf "Created by DemoTic 1.9" "File NODEDIFF.A30" "Area nodediff" "Desc Day 030" &&
    printf 'nodelist difference for day 030, received in whole' | tic_checks /dev/stdin; } \
    >"$base/IN/TK230012.TIC"
}

# A template for the hand-off rows: the tree with HAND, its files, its pairs ("TIC FILE", a tab
# between, for each TIC file whose file is in IN), the pairs a fault-free run enters ("TIC FILE
# ENTRY-NAME" in entered; "FIRST-LINE TIC FILE" in entries), what IN and HAND hold after that run,
# the old series, the masked sum, the lines and the entries of its delivery and the count of each
# system call.
make_hand_template() {
  local name=$1 tpl="$scratch/tpl/hand-$1" f tic file
  mkdir -p "$tpl"
  case $name in
    demo | repeats) make_hand_demo "$tpl/tree" "$name" ;;
    short)
      make_large_tree "$tpl/tree" && rm -f "$tpl"/tree/OUT/fms{6..50}.app
      mkdir "$tpl/tree/HAND"
      ;;
  esac
  hand_files "$tpl/tree" >"$tpl/files"
  series_sums "$tpl/tree/OUT" >"$tpl/old.sums"
  for tic in "$tpl"/tree/IN/*; do
    [[ ${tic,,} == *.tic ]] || continue
    file=$(LC_ALL=C sed -n 's/\r$//; s/^[Ff][Ii][Ll][Ee][ \t]\+\([^ \t]*\).*/\1/p' "$tic" | head -n 1)
    [ -n "$file" ] || continue
    f=$(find "$tpl/tree/IN" -maxdepth 1 -type f -iname "$file" -printf '%f\n' | head -n 1)
    [ -n "$f" ] && printf '%s\t%s\n' "${tic##*/}" "$f"
  done >"$tpl/pairs"
  rm -rf "$tpl/clean"
  cp -a "$tpl/tree" "$tpl/clean"
  local status=0
  (cd "$tpl/clean" && strace -f --seccomp-bpf -qq -o "$tpl/trace" -e "trace=$hand_calls" "$kalder" \
    --hand-off HAND --exit-status >"$tpl/clean.screen" 2>&1) || status=$?
  local delivered
  delivered=$(fms1_in "$tpl/clean/OUT" -type f | head -n 1)
  if [ "$status" != 0 ] || [ -z "$delivered" ] || [ -e "$tpl/clean/kalder.hof" ] ||
    ! grep -qF -- "$success_line" "$tpl/clean/kalder.log"; then
    echo "fault_sweep: a fault-free hand-off run on the $name tree did not deliver and hand on" \
      "(status $status)" >&2
    cat "$tpl/clean.screen" >&2
    exit 1
  fi
  masked_sum "$delivered" >"$tpl/expected.sum"
  grep -c . "$delivered" >"$tpl/expected.lines"
  if [ -n "$(entry_names "$tpl"/tree/OUT/* | LC_ALL=C comm -12 - <(entry_names "$delivered"))" ]; then
    echo "fault_sweep: the old series of the $name tree holds entries of its delivery" >&2
    exit 1
  fi
  hand_entries "$tpl/clean" "$tpl/pairs" "$tpl/clean.screen" >"$tpl/entries"
  cut -f2- "$tpl/entries" | while IFS=$'\t' read -r tic file; do
    printf '%s\t%s\t%s\n' "$tic" "$file" "${file^^}"
  done >"$tpl/entered"
  hand_files "$tpl/clean" | cut -d' ' -f1 >"$tpl/places"
  sed -E 's/^[0-9]+ +//; s/\(.*//' "$tpl/trace" | sort | uniq -c | awk '{ print $2, $1 }' >"$tpl/counts"
  entry_blocks "$delivered" >"$tpl/expected.blocks"
  # When a failure holds back the first of two TIC files of one file, the second yields the
  # entry: a run without the first gives those entries.
  local shared
  shared=$(cut -f2 "$tpl/pairs" | LC_ALL=C sort | uniq -d)
  if [ -n "$shared" ]; then
    rm -rf "$tpl/clean"
    cp -a "$tpl/tree" "$tpl/clean"
    for file in $shared; do
      rm "$tpl/clean/IN/$(awk -F'\t' -v f="$file" '$2 == f { print $1; exit }' "$tpl/pairs")"
    done
    (cd "$tpl/clean" && "$kalder" --hand-off HAND >"$tpl/alt.screen" 2>&1)
    delivered=$(fms1_in "$tpl/clean/OUT" -type f | head -n 1)
    if [ -z "$delivered" ]; then
      echo "fault_sweep: a hand-off run on the $name tree without the first TIC file of" \
        "$shared did not deliver" >&2
      exit 1
    fi
    entry_blocks "$delivered" >>"$tpl/expected.blocks"
    hand_entries "$tpl/clean" "$tpl/pairs" "$tpl/alt.screen" >>"$tpl/entries"
  fi
  LC_ALL=C sort -u -o "$tpl/expected.blocks" "$tpl/expected.blocks"
  LC_ALL=C sort -u -o "$tpl/entries" "$tpl/entries"
  rm -rf "$tpl/clean"
}

# hand_entries TREE PAIRS SCREEN: "LINE TIC FILE", tabs between, for each pair that the run in
# TREE entered and handed on, LINE the first line of its entry with the date masked.
hand_entries() {
  local tic file line
  while IFS=$'\t' read -r tic file; do
    if [ ! -f "$1/HAND/$tic" ] || [ ! -f "$1/HAND/$file" ] ||
      grep -qF "  $tic handed on without an entry" "$3"; then
      continue
    fi
    line=$(fms1_in "$1/OUT" -type f -exec cat {} + | mask_dates | awk -v n="${file^^} " 'index($0, n) == 1' |
      head -n 1)
    [ -n "$line" ] && printf '%s\t%s\t%s\n' "$line" "$tic" "$file"
  done <"$2"
}

# Positions 1..COUNT, at most CAP of them, spread evenly and always holding the first and last.
positions() {
  local count=$1 cap=$2
  if [ "$cap" = all ] || [ "$count" -le "$cap" ]; then
    seq 1 "$count"
  else
    awk -v c="$count" -v k="$cap" 'BEGIN { for (i = 0; i < k; i++) print 1 + int(i * (c - 1) / (k - 1)) }' | uniq
  fi
}

# row_cap CAP: a row's positions a call, as the mode makes them ("all" is every position).
row_cap() {
  case $mode in
    full) echo all ;;
    quick) local cap=$1; [ "$cap" = all ] && cap=120; echo $(((cap + 7) / 8)) ;;
    *) echo "$1" ;;
  esac
}

# position_jobs JOB TREE CAP CALLS ERRNOS: a job line for each of up to CAP positions of each of
# the comma-separated CALLS in a clean run of the tree ($base's counts), with each of ERRNOS.
position_jobs() {
  local job=$1 tree=$2 cap=$3 sys count n err
  local -a calls errs
  IFS=, read -ra calls <<<"$4"
  IFS=, read -ra errs <<<"$5"
  for sys in "${calls[@]}"; do
    if [ -n "$syscall_filter" ] && [[ ,$syscall_filter, != *,$sys,* ]]; then continue; fi
    count=$(awk -v s="$sys" '$1 == s { print $2 }' "$scratch/tpl/$base/counts")
    [ -n "$count" ] || continue
    for n in $(positions "$count" "$cap"); do
      for err in "${errs[@]}"; do echo "$job $tree $sys $err $n"; done
    done
  done
}

joblist="$scratch/jobs"
: >"$joblist"
declare -A made=() clean_hand=()
while read -r kind tree a b c; do
  [ -n "$kind" ] || continue
  wanted "$kind" "$tree" || continue
  base=${tree%+link}
  [[ $kind == hand* ]] && base=hand-$tree
  if [ -z "${made[$base]:-}" ]; then
    if [[ $kind == hand* ]]; then make_hand_template "$tree"; else make_template "$base"; fi
    made[$base]=1
  fi
  case $kind in
    inject)
      cap=$(row_cap "$a")
      [ "$mode" = full ] && c=$errnos
      [ -n "$errno_filter" ] && c=$errno_filter
      echo "inject $tree $(cut -d, -f1 <<<"$b") EIO 0" >>"$joblist"
      position_jobs inject "$tree" "$cap" "$b" "$c" >>"$joblist"
      ;;
    concurrent)
      trials=$b
      [ "$mode" = quick ] && trials=$(((trials + 3) / 4))
      [ "$mode" = full ] && trials=$((trials * 5))
      for ((t = 1; t <= trials; t++)); do echo "concurrent $tree $a $t -"; done >>"$joblist"
      ;;
    planted) echo "planted $tree $a - -" >>"$joblist" ;;
    handoff | handkill)
      cap=$(row_cap "$a")
      [ "$mode" = full ] && c=$errnos
      [ -n "$errno_filter" ] && c=$errno_filter
      [ "$kind" = handkill ] && c=KILL
      [ -n "${clean_hand[$tree]:-}" ] || echo "handoff $tree $(cut -d, -f1 <<<"$b") EIO 0" >>"$joblist"
      clean_hand[$tree]=1
      position_jobs handoff "$tree" "$cap" "$b" "$c" >>"$joblist"
      ;;
  esac
done <<<"$cases"

total=$(wc -l <"$joblist")
echo "fault sweep ($mode): $total runs of $kalder, $jobs at a time"
for t in "${!made[@]}"; do
  echo "  clean run on the $t tree: $(tr '\n' ' ' <"$scratch/tpl/$t/counts")"
done

# The concurrent trials go first: each holds several processors.
results="$scratch/results"
{ grep '^concurrent' "$joblist"; grep -v '^concurrent' "$joblist" | shuf --random-source=<(yes); } |
  xargs -P "$jobs" -n 40 bash "$0" --worker "$kalder" "$scratch" "$keep" >"$results"

# ---- the figures -----------------------------------------------------------------------------
elapsed=$(($(date +%s) - started))
echo
echo "runs by case: outcomes (ok: success reported; log: error reported in the log; screen: error"
echo "reported on the screen only, the log being what failed; loader: the dynamic loader failed;"
echo "killed: killed as planned; for the hand-off rows these are of the first run, and split: the"
echo "first runs that left a pair split and listed in kalder.hof for the second to complete),"
echo "then the runs (trials) that breached, in all and by kind"
LC_ALL=C sort -t'|' -k1,1V "$results" | awk -F'|' '
  { split($1, p, "/")
    key = p[1] "/" p[2]
    if (p[1] == "inject" || p[1] == "handoff") key = key "/" p[3] "/" p[4]
    if (p[1] == "handkill") key = key "/" p[3]
    if ($4 == "split-listed") split_listed[key]++
    if (p[1] == "concurrent" || p[1] == "planted") key = key "/" p[3]
    if (!(key in runs)) keys[++nk] = key
    runs[key]++
    if (p[1] == "concurrent") {
      n = split($2, o, ""); for (i = 1; i <= n; i++) out[key, o[i]]++
    } else out[key, $2]++
    delete kinds
    n = $3 == "" ? 0 : split($3, b, ";")
    for (i = 1; i <= n; i++) {
      split(b[i], kd, ":"); kinds[kd[1]] = 1
      if (kd[1] == "member-lost") lost[key]++
    }
    for (k in kinds) { br[key, k]++; brk[k] = 1 }
    if (n > 0) bad[key]++
  }
  END {
    for (i = 1; i <= nk; i++) {
      key = keys[i]
      if (key ~ /^concurrent/)
        line = sprintf("  %-32s %4d trials, %3d runs: %3d ok %3d err, %d members lost", key, runs[key],
                       out[key, "S"] + out[key, "E"] + out[key, "U"], out[key, "S"], out[key, "E"], lost[key])
      else if (key ~ /^hand/)
        line = sprintf("  %-32s %4d runs: %4d ok %4d log %4d screen %2d loader %4d killed, %3d split", key,
                       runs[key], out[key, "success"], out[key, "error"], out[key, "error-screen"],
                       out[key, "loader"], out[key, "killed"], split_listed[key])
      else
        line = sprintf("  %-32s %4d runs: %4d ok %4d log %4d screen %2d loader", key, runs[key],
                       out[key, "success"], out[key, "error"], out[key, "error-screen"], out[key, "loader"])
      extra = ""
      for (k in brk) if ((key, k) in br) extra = extra sprintf(" %s %d", k, br[key, k])
      print line (extra == "" ? "" : sprintf("  BREACHED %d:%s", bad[key], extra))
    }
  }'

# Every breach, against the list of known ones.
declare -A known_hits=() kind_total=() known_total=()
unknown=0 known_count=0 breached_runs=0
: >"$scratch/unknown"
while IFS='|' read -r case outcome list _; do
  [ -n "$list" ] || continue
  breached_runs=$((breached_runs + 1))
  IFS=';' read -ra items <<<"$list"
  for item in "${items[@]}"; do
    kind=${item%%:*} detail=${item#*:}
    kind_total[$kind]=$((${kind_total[$kind]:-0} + 1))
    matched=
    while read -r pat kk; do
      [ -n "$pat" ] || continue
      # shellcheck disable=SC2053 # $pat is a glob of the known list, matched as one
      if [[ $case == $pat && $kind == "$kk" ]]; then matched="$pat $kk"; break; fi
    done <<<"$known"
    if [ -n "$matched" ]; then
      known_count=$((known_count + 1))
      known_hits[$matched]=$((${known_hits[$matched]:-0} + 1))
      known_total[$kind]=$((${known_total[$kind]:-0} + 1))
    else
      unknown=$((unknown + 1))
      echo "BREACH $case: $kind: $detail" >>"$scratch/unknown"
    fi
  done
done <"$results"

echo
echo "breaches by kind (known ones in brackets):"
for k in "${!kind_total[@]}"; do printf '  %-22s %5d  [%d]\n' "$k" "${kind_total[$k]}" "${known_total[$k]:-0}"; done | sort
if [ "$unknown" -gt 0 ]; then
  echo
  LC_ALL=C sort -V "$scratch/unknown" | head -n 100
  [ "$unknown" -gt 100 ] && echo "... and $((unknown - 100)) more"
fi
echo
done_runs=$(wc -l <"$results")
echo "$done_runs of $total runs checked in ${elapsed}s; $breached_runs breached;" \
  "$unknown breaches not known, $known_count known"
while read -r pat kk; do
  [ -n "$pat" ] || continue
  if [ -n "${known_hits[$pat $kk]:-}" ]; then
    echo "  known: $pat $kk: ${known_hits[$pat $kk]}"
  else
    echo "  known breach not seen in this sweep (when the default sweep misses it too, remove its line): $pat $kk"
  fi
done <<<"$known"
hand_runs=$(grep -c '^handoff/\|^handkill/\|^clean/hand-' "$results")
if [ "$hand_runs" -gt 0 ]; then
  echo "hand-off: $hand_runs first runs, each followed by a second;" \
    "$(grep -c '^handkill/[^|]*|killed|' "$results") killed," \
    "$(grep -c '|split-listed$' "$results") left a pair split for kalder.hof; pairs split against it: ${kind_total[pair-split]:-0}" \
    "(${known_total[pair-split]:-0} known); delivered pairs left in IN with status 0:" \
    "${kind_total[left-with-status-0]:-0} (${known_total[left-with-status-0]:-0} known)"
fi
if [ "$keep" = yes ]; then echo "run directories of breaching runs kept under $scratch/run"; fi

if [ "$done_runs" -ne "$total" ]; then
  echo "fault sweep FAILED: $((total - done_runs)) runs gave no result"
  exit 1
fi
if [ "$unknown" -gt 0 ]; then
  echo "fault sweep FAILED"
  exit 1
fi
echo "fault sweep passed"
