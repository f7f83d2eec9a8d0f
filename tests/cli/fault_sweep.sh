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
#
#   tests/cli/fault_sweep.sh [OPTIONS] path/to/kalder
#     --quick          15 positions of each system call, spread evenly, and 5 concurrent trials
#                      a row (about 10 seconds)
#     --full           every position N of every system call with each of EIO, ENOSPC and EACCES
#                      in every row, and five times the concurrent trials (a longer sweep by hand)
#     --cases=LIST     only the table rows whose kind or kind/tree matches one of the
#                      comma-separated globs: --cases=concurrent  --cases=inject/demo,planted
#     --syscalls=LIST  only these system calls in the inject rows: --syscalls=write,rename
#     --errnos=LIST    these errors in every inject row instead of the table's: --errnos=EINTR,EDQUOT
#     --jobs=N         runs at once (default: the number of processors)
#     --keep           keep the directories of runs that breached (their paths are printed)
#
# The default sweep (what CI runs) takes about a minute on a machine with 15 processors: every
# position of every system call on the demo and the large tree. A row's CAP bounds it when a tree
# grows. Needs strace.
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
all_calls=openat,read,write,close,renameat,renameat2,unlinkat,fsync,newfstatat,getdents64,utimensat,flock,fcntl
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
"

# Breaches that are known and being mended: CASE-GLOB KIND, one a line. Reported, not failed on.
known="
"

# ---- common ------------------------------------------------------------------------------
# The error reports' texts, in the log and on the screen; some log forms have no "Error" line.
error_re='Error|runtime error occured|was not copied|still exists|Dlerror|Disk is Full|'
error_re+='Hardware Problem|already open|could not find the|Consider the possibility'
# What the program writes to standard error when it cannot start a run or keep its log.
start_error_re='^KALDER cannot write its log|^kalder: cannot |^kalder: another run holds'
success_line='  KALDER run successfully completed'
copied_line='  .\FMS1.APP copied to .\OUT'
# A run that waits for the lock says so on standard error; that is no report of a failure.
waiting_line='^kalder: waiting for another run to end (kalder.lck)$'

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

# Checks the series in OUT against the old one. Mode single: one run; mode many: several runs.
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
    if [ "$mode" = single ]; then
      if [ "$k" -ge 2 ] && [ "${old[$((k - 1))]:-}" = "$sum" ]; then
        seen[$((k - 1))]=1
      elif [ "${old[$k]:-}" = "$sum" ]; then
        seen[$k]=1
        [ "$k" = 1 ] && fms1=old
      elif [ "$k" = 1 ] && [ "$(masked_sum "$f")" = "$expected" ]; then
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
  if [ "$mode" = single ]; then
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

if [ "${1:-}" = --worker ]; then  # --worker KALDER SCRATCH KEEP then jobs of five words each
  kalder=$2 scratch=$3 keep=$4
  shift 4
  while [ "$#" -ge 5 ]; do
    case $1 in
      inject) work_inject "$2" "$3" "$4" "$5" ;;
      concurrent) work_concurrent "$2" "$3" "$4" ;;
      planted) work_planted "$2" "$3" ;;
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

# Positions 1..COUNT, at most CAP of them, spread evenly and always holding the first and last.
positions() {
  local count=$1 cap=$2
  if [ "$cap" = all ] || [ "$count" -le "$cap" ]; then
    seq 1 "$count"
  else
    awk -v c="$count" -v k="$cap" 'BEGIN { for (i = 0; i < k; i++) print 1 + int(i * (c - 1) / (k - 1)) }' | uniq
  fi
}

joblist="$scratch/jobs"
: >"$joblist"
declare -A made=()
while read -r kind tree a b c; do
  [ -n "$kind" ] || continue
  wanted "$kind" "$tree" || continue
  base=${tree%+link}
  if [ -z "${made[$base]:-}" ]; then make_template "$base"; made[$base]=1; fi
  case $kind in
    inject)
      cap=$a
      case $mode in
        full) cap=all c=$errnos ;;
        quick) [ "$cap" = all ] && cap=120; cap=$(((cap + 7) / 8)) ;;
      esac
      [ -n "$errno_filter" ] && c=$errno_filter
      echo "inject $tree $(cut -d, -f1 <<<"$b") EIO 0" >>"$joblist"
      IFS=, read -ra calls <<<"$b"
      IFS=, read -ra errs <<<"$c"
      for sys in "${calls[@]}"; do
        if [ -n "$syscall_filter" ] && [[ ,$syscall_filter, != *,$sys,* ]]; then continue; fi
        count=$(awk -v s="$sys" '$1 == s { print $2 }' "$scratch/tpl/$base/counts")
        [ -n "$count" ] || continue
        for n in $(positions "$count" "$cap"); do
          for err in "${errs[@]}"; do echo "inject $tree $sys $err $n"; done
        done >>"$joblist"
      done
      ;;
    concurrent)
      trials=$b
      [ "$mode" = quick ] && trials=$(((trials + 3) / 4))
      [ "$mode" = full ] && trials=$((trials * 5))
      for ((t = 1; t <= trials; t++)); do echo "concurrent $tree $a $t -"; done >>"$joblist"
      ;;
    planted) echo "planted $tree $a - -" >>"$joblist" ;;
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
echo "reported on the screen only, the log being what failed; loader: the dynamic loader failed),"
echo "then the runs (trials) that breached, in all and by kind"
LC_ALL=C sort -t'|' -k1,1V "$results" | awk -F'|' '
  { split($1, p, "/")
    key = p[1] "/" p[2]
    if (p[1] == "inject") key = key "/" p[3] "/" p[4]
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
while IFS='|' read -r case outcome list; do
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
