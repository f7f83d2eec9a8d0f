#!/usr/bin/env python3
"""Benchmark of whole KALDER runs against the floor, and how a run's cost grows with the inbound.

    python3 bench/bench.py [--pairs N] [--large-pairs N] [--scale-runs N] [--measure LIST]
                           [--kalder PATH] [--build-dir DIR] [--cores A,B] [--no-sync]

Builds KALDER as it is built for users (cmake -DCMAKE_BUILD_TYPE=Release -DKALDER_TESTS=OFF:
-O3, the hardening flags, -static-libstdc++) in BUILD-DIR (default: kalder-bench in the
temporary directory, never inside the source tree), or measures the binary --kalder names.
The floor (bench/floor.cc) is built with the same compile and link flags as KALDER's main.cc,
read from that CMake build. The floor is one lean program that does the work a run on the
same tree must do and no more: the lock, the settings, the area file, the rotation of the
series, one listing of the inbound with a stat per entry and the two listing files, every TIC
file read and its description wrapped, .\\FMS1.APP and its durable copy, the deletion of the
listings, the log (a write per line) and the console report. `floor --hand-off DIR` is the
floor of the recipe command `kalder --skip-empty --all-tic --hand-off DIR --exit-status`: the
same, and for each TIC file the Size and Crc lines and the CRC-32 of its file (read once, in
64 KiB blocks), one lookup of kalder.hof, the lock and one listing of DIR, and after the
delivery the journal kalder.hof (written, synced, its directory synced), the renames of each
file and then its TIC file into DIR (renameat2, RENAME_NOREPLACE), the syncs of DIR and the
inbound, and the journal's removal (its directory synced). Each pair of programs must leave the
same tree behind (the series, fms1.app, the names of the run directory, the inbound and DIR,
kalder.log but for its date and time); the script checks it.

Three measurements (--measure, default all):

- run: kalder against the floor. A 300-area area file, an output series fms1.app to
  fms50.app, and n TIC files with their program files and long descriptions, for n = 0, 10,
  50, 100 and 145. On the 145-file tree: PAIRS paired runs, the median, min and max of the
  pair-by-pair ratio kalder/floor, and the wall times; system calls by kind (strace -f -c) and
  where KALDER's extra calls go (strace -f -y, by call and target); instructions (callgrind
  total Ir, or perf stat when valgrind is missing); peak resident memory (GNU time -v, the
  largest of 5 runs). Then the scaling table over n: instructions and median wall time per n
  for both, and least-squares fits Ir = a + b n + c n^2.
- recipe: the recipe command against `floor --hand-off HAND`, on the same trees with an empty
  hand-off directory HAND beside IN: PAIRS paired runs at 20, 100 and 145 TIC files and
  LARGE-PAIRS at 1,000; the cost per TIC file and its file from 100 to 1,000 (the difference
  of the medians / 900), instructions at 100, 145 and 1,000, peak resident memory at 145 and
  2,000, system calls by kind at 145 and per pair from 100 to 1,000, and by call and target.
- check: `kalder --check` against a run of kalder (no options) at 145 TIC files, PAIRS paired
  runs: the ratio is that of the dry run to the run.

Every run gets its own fresh copy of its tree (synced to disk unless --no-sync), the two runs
of a pair go in alternating order, and all runs are pinned to two cores (sched_setaffinity, as
taskset does).

Needs python3, a C++ compiler, cmake and Boost's headers (boost/crc.hpp); strace, valgrind (or
perf) and GNU time for their parts (apt-get install -y strace valgrind time). Not part of the
tests or CI.
"""
import argparse
import json
import os
import random
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZES = (0, 10, 50, 100, 145)
LARGEST = 145
# The recipe command's trees: the paired runs at 20 and 145 TIC files, the cost per pair from
# 100 to 1,000, and the peak memory at 145 and 2,000.
HAND_OFF = "HAND"
RECIPE_SIZES = (20, 145)
PER_PAIR = (100, 1000)
RSS_SIZES = (145, 2000)
RECIPE = ["--skip-empty", "--all-tic", "--hand-off", HAND_OFF, "--exit-status"]
FLOOR_HAND_OFF = ["--hand-off", HAND_OFF]

WORDS = ("archive utility nodelist difference file for zone weekly update of the "
         "infopack with fast viewer packer tools and docs menu driven manager that packs "
         "unpacks tests lists members writes log every action print contents attached "
         "printer save text").split()


def dos(lines):
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_tree(base, tics, hand_off=False):
    """The tree of a run with `tics` TIC files; a smaller tree's inbound is a prefix of a
    larger one's. With hand_off, an empty hand-off directory HAND beside IN."""
    rnd = random.Random(1994)
    if hand_off:
        os.makedirs(os.path.join(base, HAND_OFF))
    write(os.path.join(base, "kalder.cfg"), dos([
        "; benchmark settings", "Benchmark BBS", ".\\IN\\", ".\\KALDER.ARE", ".\\OUT", "DL44"]))
    areas = []
    for k in range(300):
        tag = "AREA%03d" % k
        areas += ["AREA D:\\FILES\\A%03d %s" % (k, tag), "  1:123/45 PASSWORD", "Code %03d" % k]
    write(os.path.join(base, "KALDER.ARE"), dos(areas))
    os.makedirs(os.path.join(base, "IN"), exist_ok=True)
    for i in range(tics):
        name = "PRG%05d.ZIP" % i
        desc = " ".join(rnd.choice(WORDS) for _ in range(rnd.randint(25, 40)))
        data = bytes(rnd.getrandbits(8) for _ in range(2000 + i))
        write(os.path.join(base, "IN", name), data)
        area = rnd.randrange(300)
        # The number that stood in for the checksum before the TIC files carried their files'
        # own is still drawn, so that the trees stay those of earlier benchmarks.
        rnd.getrandbits(32)
        write(os.path.join(base, "IN", "TK%06d.TIC" % i), dos([
            "Created by a TIC processor 1.9", "File %s" % name.lower(),
            "Area area%03d" % area, "Areadesc Benchmark area",
            "Desc " + desc, "From 1:123/4", "To 1:123/45", "Origin 1:1/0",
            "Size %d" % len(data), "Crc %08X" % zlib.crc32(data),
            "Path 1:1/0 1672531200 Sun Jan 01 00:00:00 2023 UTC", "Seenby 1:1/0", "Pw PLACEHOLDER"]))
    for n in range(1, 51):
        write(os.path.join(base, "OUT", "fms%d.app" % n),
              dos(["OLD%05d.ZIP      1200  01-01-94  An older entry %d" % (n, n) + " " * 20 + "UTL"]))


class Trees:
    """Template trees, and a fresh copy of one for every measured run."""

    def __init__(self, work, sync):
        self.work = work
        self.sync = sync

    def template(self, n, hand_off=False):
        return os.path.join(self.work, ("hand%d" if hand_off else "template%d") % n)

    def make(self, n, hand_off=False):
        if not os.path.isdir(self.template(n, hand_off)):
            make_tree(self.template(n, hand_off), n, hand_off)

    def fresh(self, n, slot="run", hand_off=False):
        run_dir = os.path.join(self.work, slot)
        shutil.rmtree(run_dir, ignore_errors=True)
        shutil.copytree(self.template(n, hand_off), run_dir, symlinks=True)
        if self.sync:
            # The run's fsync should not pay for writing back the copy just made.
            os.sync()
        return run_dir


def spawn_wall(argv, cwd):
    """Wall time of one run, from a posix_spawn of the program to its exit."""
    null = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
    here = os.getcwd()
    os.chdir(cwd)
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, dict(os.environ), file_actions=actions)
        _, status = os.waitpid(pid, 0)
        wall = time.perf_counter() - start
    finally:
        os.chdir(here)
        os.close(null)
    if status != 0:
        raise SystemExit("%s failed with status %d in %s" % (argv[0], status, cwd))
    return wall


def peak_rss_kib(argv, cwd):
    # GNU time forks a small process: a child of this Python process would report the
    # resident memory of the Python image it was forked from.
    out = subprocess.run(["/usr/bin/time", "-v"] + argv, cwd=cwd, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, check=True)
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", out.stderr).group(1))


def instructions(argv, cwd, work, tool):
    """Instructions of one run: callgrind's total Ir, or perf's count of user instructions."""
    if tool == "callgrind":
        out = os.path.join(work, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + argv,
                       cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        m = re.search(r"^(?:summary|totals): (\d+)", open(out).read(), re.M)
        return int(m.group(1)) if m else None
    out = subprocess.run(["perf", "stat", "-x,", "-e", "instructions:u"] + argv, cwd=cwd,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    for line in out.stderr.splitlines():
        fields = line.split(",")
        if len(fields) > 2 and fields[2].startswith("instructions") and fields[0].isdigit():
            return int(fields[0])
    return None


def strace_counts(argv, cwd):
    """System calls by kind: {name: calls}, from strace -f -c."""
    out = subprocess.run(["strace", "-f", "-c", "-S", "calls"] + argv, cwd=cwd,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    counts = {}
    for line in out.stderr.splitlines():
        fields = line.split()
        if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
            counts[fields[-1]] = int(fields[3])
    return counts


CALL = re.compile(r"^(?:\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+|\?)")


PATH_CALLS = {"open", "openat", "newfstatat", "stat", "lstat", "statfs", "statx", "access",
              "faccessat", "faccessat2", "readlink", "readlinkat", "unlink", "unlinkat", "rename",
              "renameat", "renameat2", "mkdir", "mkdirat", "execve", "chdir", "utimensat"}


SAME_WORK = {"renameat": "rename", "renameat2": "rename", "fstatfs": "statfs", "statfs": "statfs"}


def target_of(name, args, run_dir):
    """What a traced call works on, in short: the path it names, or `fd PATH` for a call on an
    open descriptor, relative to the run directory, with the digits of the last name as #."""
    fd = re.match(r"(\d+|AT_FDCWD)(?:<([^>]*)>)?", args)
    path = re.search(r'"((?:[^"\\]|\\.)*)"', args) if name in PATH_CALLS else None
    base = fd.group(2) if fd and fd.group(2) else "."
    if path and path.group(1):
        where = os.path.join(base, path.group(1))
    elif fd and fd.group(2):
        where = "fd " + fd.group(2)
    else:
        return ""
    how = ""
    if where.startswith("fd "):
        how, where = "fd ", where[3:]
    where = os.path.normpath(where.replace(os.path.realpath(run_dir), "."))
    head, tail = os.path.split(where)
    return how + os.path.join(head, re.sub(r"\d+", "#", tail))


def calls_by_target(argv, cwd, work):
    """{(call, target): count} of one run, from strace -f -y."""
    trace = os.path.join(work, "targets.trace")
    subprocess.run(["strace", "-f", "-y", "-o", trace] + argv, cwd=cwd,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    counts = {}
    for line in open(trace, errors="replace"):
        m = CALL.match(line.strip())
        if not m:
            continue
        name = m.group(1)
        target = target_of(name, m.group(2), cwd)
        # Calls that do the same work under two names are counted as one.
        if name in SAME_WORK:
            name, target = SAME_WORK[name], target.removeprefix("fd ")
        if name == "execve":
            target = "the program"
        key = (name, target)
        counts[key] = counts.get(key, 0) + 1
    return counts


def fit_quadratic(xs, ys):
    """Least squares y = a + b x + c x^2."""
    s = [sum(x ** k for x in xs) for k in range(5)]
    t = [sum(y * x ** k for x, y in zip(xs, ys)) for k in range(3)]
    m = [[s[0], s[1], s[2], t[0]], [s[1], s[2], s[3], t[1]], [s[2], s[3], s[4], t[2]]]
    for i in range(3):
        p = max(range(i, 3), key=lambda r: abs(m[r][i]))
        m[i], m[p] = m[p], m[i]
        for r in range(3):
            if r != i:
                f = m[r][i] / m[i][i]
                m[r] = [a - f * b for a, b in zip(m[r], m[i])]
    return [m[i][3] / m[i][i] for i in range(3)]


def user_build_flags(build):
    """The compile flags of KALDER's main.cc and the link flags of kalder, from the CMake build:
    the floor is built as KALDER is."""
    commands = json.load(open(os.path.join(build, "compile_commands.json")))
    command = next(c["command"] for c in commands if c["file"].endswith("run/main.cc"))
    words = shlex.split(command)
    compile_flags, skip = [], False
    for w in words[1:]:
        if skip:
            skip = False
        elif w in ("-o", "-c"):
            skip = True
        elif not w.startswith(("-I", "-DKALDER_VERSION")) and not w.endswith(".cc"):
            compile_flags.append(w)
    link = shlex.split(open(os.path.join(build, "src", "CMakeFiles", "kalder.dir", "link.txt")).read())
    link_flags, skip = [], False
    for w in link[1:]:
        if skip:
            skip = False
        elif w == "-o":
            skip = True
        elif not w.endswith((".o", ".a")):
            link_flags.append(w)
    return words[0], compile_flags, link_flags


def build(args):
    build_dir = os.path.abspath(args.build_dir)
    if os.path.commonpath([build_dir, ROOT]) == ROOT and \
            os.path.commonpath([build_dir, os.path.join(ROOT, "build")]) != os.path.join(ROOT, "build"):
        raise SystemExit("--build-dir must lie outside the source tree (or under build/)")
    kalder_build = os.path.join(build_dir, "kalder")
    subprocess.run(["cmake", "-S", ROOT, "-B", kalder_build, "-DCMAKE_BUILD_TYPE=Release",
                    "-DKALDER_TESTS=OFF", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"], check=True,
                   stdout=subprocess.DEVNULL)
    if args.kalder:
        kalder = os.path.abspath(args.kalder)
    else:
        subprocess.run(["cmake", "--build", kalder_build, "-j4", "--target", "kalder"], check=True,
                       stdout=subprocess.DEVNULL)
        kalder = os.path.join(kalder_build, "kalder")
    cxx, compile_flags, link_flags = user_build_flags(kalder_build)
    floor = os.path.join(build_dir, "floor")
    subprocess.run([cxx] + compile_flags + [os.path.join(ROOT, "bench", "floor.cc")] + link_flags +
                   ["-o", floor], check=True)
    return kalder, floor, compile_flags + link_flags


def pin(cores):
    allowed = sorted(os.sched_getaffinity(0))
    chosen = [int(c) for c in cores.split(",")] if cores else allowed[-2:]
    os.sched_setaffinity(0, set(chosen))
    return chosen


def ms(seconds):
    return "%.2f" % (seconds * 1e3)


def group(n):
    return format(n, ",") if n is not None else "-"


def outcome(run_dir):
    """What a run left: the names of the run directory, the output directory, the inbound and the
    hand-off directory, fms1.app, and kalder.log without its date and time."""
    names = {d: sorted(os.listdir(os.path.join(run_dir, d)))
             for d in (".", "OUT", "IN", HAND_OFF) if os.path.isdir(os.path.join(run_dir, d))}
    fms1 = open(os.path.join(run_dir, "OUT", "fms1.app"), "rb").read()
    log = re.sub(rb"\d\d-\d\d-\d{4} +\d\d:\d\d:\d\d", b"",
                 open(os.path.join(run_dir, "kalder.log"), "rb").read())
    return names, fms1, log


def same_outcome(first, second, trees, n, hand_off=False):
    """Whether two commands leave the same tree n behind (see outcome)."""
    outs = []
    for argv, slot in ((first, "check-first"), (second, "check-second")):
        run_dir = trees.fresh(n, slot, hand_off)
        spawn_wall(argv, run_dir)
        outs.append(outcome(run_dir))
    return outs[0] == outs[1]


def paired(first, second, trees, n, count, hand_off=False, warm_up=3):
    """count paired runs of two commands, each on its own fresh copy of tree n, which one goes
    first alternating, after warm_up pairs: [(wall of first, wall of second)]."""
    pairs = []
    for i in range(warm_up + count):
        order = [(0, first), (1, second)]
        if i % 2:
            order.reverse()
        walls = [0.0, 0.0]
        for k, argv in order:
            walls[k] = spawn_wall(argv, trees.fresh(n, hand_off=hand_off))
        if i >= warm_up:
            pairs.append(walls)
    return pairs


def ratio_row(label, pairs):
    """A table row: the count, both programs' median walls, and the median, min and max of the
    pair-by-pair ratio."""
    a, b = [p[0] for p in pairs], [p[1] for p in pairs]
    r = [x / y for x, y in pairs]
    return "| %s | %d | %s ms | %s ms | %.2f | %.2f | %.2f |" % (
        label, len(pairs), ms(statistics.median(a)), ms(statistics.median(b)),
        statistics.median(r), min(r), max(r))


def calls_table(title, first, second, names):
    """System calls by kind of two runs, most added calls first."""
    print("\n## %s\n" % title)
    print("| call | %s | %s | difference |\n|---|---:|---:|---:|" % names)
    for name in sorted(set(first) | set(second), key=lambda s: (
            -(first.get(s, 0) - second.get(s, 0)), -first.get(s, 0), s)):
        print("| %s | %d | %d | %+d |" % (name, first.get(name, 0), second.get(name, 0),
                                         first.get(name, 0) - second.get(name, 0)))
    tf, ts = sum(first.values()), sum(second.values())
    print("| total | %d | %d | %+d |" % (tf, ts, tf - ts))


def targets_table(kt, ft, limit=40):
    print("\n| call | target | kalder | floor |\n|---|---|---:|---:|")
    rows = [(key, kt.get(key, 0), ft.get(key, 0)) for key in set(kt) | set(ft)]
    rows = [r for r in rows if r[1] != r[2]]
    rows.sort(key=lambda r: (-abs(r[1] - r[2]), r[0]))
    for (name, target), kc, fc in rows[:limit]:
        print("| %s | `%s` | %d | %d |" % (name, target, kc, fc))
    if len(rows) > limit:
        print("| ... | %d more rows | | |" % (len(rows) - limit))


TARGETS_TITLE = ("where the calls differ, by call and target (strace -f -y; # stands for digits, "
                 "`fd` for a call on an open descriptor, paths relative to the run; rename and "
                 "renameat, statfs and fstatfs counted as one)")


def recipe_part(args, kalder, floor, trees, work, have, ir_tool):
    """The recipe command against the floor of a hand-off run."""
    k_argv, f_argv = [kalder] + RECIPE, [floor] + FLOOR_HAND_OFF
    sizes = sorted(set(RECIPE_SIZES) | set(PER_PAIR) | (set(RSS_SIZES) if have["time"] else set()))
    for n in sizes:
        trees.make(n, hand_off=True)
    print("\n# kalder %s against the floor of a hand-off run (floor %s)\n" %
          (" ".join(RECIPE), " ".join(FLOOR_HAND_OFF)))
    for n in sorted(set(RECIPE_SIZES) | set(PER_PAIR)):
        same = same_outcome(k_argv, f_argv, trees, n, hand_off=True)
        print("- at %d TIC files, what both leave (the series, fms1.app, the inbound, %s, the run "
              "directory, kalder.log): %s" % (n, HAND_OFF, "identical" if same else "DIFFERENT"))
        if not same:
            args.failed = True
    runs = {}
    for n in sorted(set(RECIPE_SIZES) | set(PER_PAIR)):
        count = args.pairs if n <= LARGEST else args.large_pairs
        runs[n] = paired(k_argv, f_argv, trees, n, count, hand_off=True)
    print("\n| TIC files | pairs | kalder median | floor median | kalder/floor median | min | max |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    for n in sorted(runs):
        print(ratio_row(str(n), runs[n]))
    lo, hi = PER_PAIR
    cost = {}
    for k, name in ((0, "kalder"), (1, "floor")):
        cost[name] = (statistics.median(p[k] for p in runs[hi]) -
                      statistics.median(p[k] for p in runs[lo])) / (hi - lo)
    print("\nThe ratio columns are the pair-by-pair ratio kalder/floor; the time columns the "
          "programs' own medians. Per TIC file and its file, from %d to %d (difference of the "
          "medians / %d): kalder %.1f us, floor %.1f us, %.2f x." %
          (lo, hi, hi - lo, cost["kalder"] * 1e6, cost["floor"] * 1e6,
           cost["kalder"] / cost["floor"]))

    if ir_tool:
        print("\n| TIC files | kalder instructions | floor instructions | kalder/floor |")
        print("|---:|---:|---:|---:|")
        irs = {}
        for n in (lo, LARGEST, hi):
            irs[n] = [instructions(argv, trees.fresh(n, hand_off=True), work, ir_tool)
                      for argv in (k_argv, f_argv)]
            print("| %d | %s | %s | %.1f |" % (n, group(irs[n][0]), group(irs[n][1]),
                                               irs[n][0] / irs[n][1]))
        print("\nInstructions (%s) per TIC file and its file, %d to %d: kalder %s, floor %s." % (
            "callgrind Ir" if ir_tool == "callgrind" else "perf, user", lo, hi,
            group(round((irs[hi][0] - irs[lo][0]) / (hi - lo))),
            group(round((irs[hi][1] - irs[lo][1]) / (hi - lo)))))

    if have["time"]:
        print("\n| TIC files | kalder peak resident memory | floor | kalder/floor |")
        print("|---:|---:|---:|---:|")
        for n in RSS_SIZES:
            k, f = (max(peak_rss_kib(argv, trees.fresh(n, hand_off=True)) for _ in range(5))
                    for argv in (k_argv, f_argv))
            print("| %d | %.2f MiB | %.2f MiB | %.2f |" % (n, k / 1024, f / 1024, k / f))
        print("\nPeak resident memory: GNU time -v, the largest of 5 runs.")

    if have["strace"]:
        k = strace_counts(k_argv, trees.fresh(LARGEST, hand_off=True))
        f = strace_counts(f_argv, trees.fresh(LARGEST, hand_off=True))
        calls_table("system calls by kind at %d TIC files (strace -f -c)" % LARGEST, k, f,
                    ("kalder", "floor"))
        per = {}
        for argv, name in ((k_argv, "kalder"), (f_argv, "floor")):
            c_lo = strace_counts(argv, trees.fresh(lo, hand_off=True))
            c_hi = strace_counts(argv, trees.fresh(hi, hand_off=True))
            per[name] = {c: (c_hi.get(c, 0) - c_lo.get(c, 0)) / (hi - lo)
                         for c in set(c_lo) | set(c_hi)}
        print("\n## system calls per TIC file and its file, %d to %d (strace -f -c)\n" % (lo, hi))
        print("| call | kalder | floor |\n|---|---:|---:|")
        kp, fp = per["kalder"], per["floor"]
        for c in sorted(set(kp) | set(fp), key=lambda c: (-kp.get(c, 0), c)):
            if kp.get(c, 0) or fp.get(c, 0):
                print("| %s | %.2f | %.2f |" % (c, kp.get(c, 0), fp.get(c, 0)))
        print("| total | %.2f | %.2f |" % (sum(kp.values()), sum(fp.values())))
        print("\n## %s, at %d TIC files" % (TARGETS_TITLE, LARGEST))
        targets_table(calls_by_target(k_argv, trees.fresh(LARGEST, hand_off=True), work),
                      calls_by_target(f_argv, trees.fresh(LARGEST, hand_off=True), work))


def check_part(args, kalder, trees):
    """kalder --check against a run of kalder on the same tree."""
    pairs = paired([kalder, "--check"], [kalder], trees, LARGEST, args.pairs)
    print("\n# kalder --check against a run (kalder) at %d TIC files\n" % LARGEST)
    print("| TIC files | pairs | kalder --check median | kalder median | check/run median | min "
          "| max |\n|---:|---:|---:|---:|---:|---:|---:|")
    print(ratio_row(str(LARGEST), pairs))


def run_part(args, kalder, floor, trees, work, have, ir_tool):
    """A run without options against the floor, and the scaling table."""
    same = all(same_outcome([kalder], [floor], trees, n) for n in (0, LARGEST))
    print("- what kalder and the floor leave at 0 and %d TIC files (the series, fms1.app, the "
          "inbound, the run directory, kalder.log): %s" %
          (LARGEST, "identical" if same else "DIFFERENT"))
    if not same:
        args.failed = True

    # Paired runs on the largest tree.
    pairs = paired([kalder], [floor], trees, LARGEST, args.pairs)
    ratios = [k / f for k, f in pairs]
    kw = [p[0] for p in pairs]
    fw = [p[1] for p in pairs]

    rss = {}
    if have["time"]:
        rss = {name: max(peak_rss_kib([prog], trees.fresh(LARGEST)) for _ in range(5))
               for name, prog in (("kalder", kalder), ("floor", floor))}
    irs = {"kalder": {}, "floor": {}}
    if ir_tool:
        for n in SIZES:
            for name, prog in (("kalder", kalder), ("floor", floor)):
                irs[name][n] = instructions([prog], trees.fresh(n), work, ir_tool)
    calls = {}
    if have["strace"]:
        calls = {name: strace_counts([prog], trees.fresh(LARGEST))
                 for name, prog in (("kalder", kalder), ("floor", floor))}

    print("\n## %d TIC files, %d pairs\n" % (LARGEST, args.pairs))
    print("| | kalder | floor | kalder/floor |\n|---|---:|---:|---:|")
    print("| wall time per pair: median | %s ms | %s ms | %.2f |" %
          (ms(statistics.median(kw)), ms(statistics.median(fw)), statistics.median(ratios)))
    print("| wall time per pair: min | %s ms | %s ms | %.2f |" % (ms(min(kw)), ms(min(fw)),
                                                                 min(ratios)))
    print("| wall time per pair: max | %s ms | %s ms | %.2f |" % (ms(max(kw)), ms(max(fw)),
                                                                 max(ratios)))
    print("\nThe ratio column is the pair-by-pair ratio kalder/floor (median, min, max of the %d "
          "ratios); the time columns are the programs' own median, min and max." % args.pairs)
    print("\n| | kalder | floor | kalder/floor |\n|---|---:|---:|---:|")
    if ir_tool:
        print("| instructions (%s) | %s | %s | %.1f |" %
              ("callgrind Ir" if ir_tool == "callgrind" else "perf, user",
               group(irs["kalder"][LARGEST]), group(irs["floor"][LARGEST]),
               irs["kalder"][LARGEST] / irs["floor"][LARGEST]))
    if rss:
        print("| peak resident memory (max of 5) | %.2f MiB | %.2f MiB | %.2f |" %
              (rss["kalder"] / 1024, rss["floor"] / 1024, rss["kalder"] / rss["floor"]))
    if calls:
        tk, tf = sum(calls["kalder"].values()), sum(calls["floor"].values())
        print("| system calls | %s | %s | %.2f |" % (group(tk), group(tf), tk / tf))
        calls_table("system calls by kind at %d TIC files (strace -f -c)" % LARGEST,
                    calls["kalder"], calls["floor"], ("kalder", "floor"))
        print("\n## %s" % TARGETS_TITLE)
        targets_table(calls_by_target([kalder], trees.fresh(LARGEST), work),
                      calls_by_target([floor], trees.fresh(LARGEST), work))

    # Scaling.
    print("\n## scaling (%d runs per tree and program, wall medians)\n" % args.scale_runs)
    print("| TIC files | kalder instructions | per added TIC | floor instructions | per added TIC "
          "| kalder ms | floor ms | ratio of medians |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|")
    medians = {"kalder": [], "floor": []}
    prev = None
    for n in SIZES:
        walls = {"kalder": [], "floor": []}
        for _ in range(2):  # warm-up on this tree
            for prog in (kalder, floor):
                spawn_wall([prog], trees.fresh(n))
        for _ in range(args.scale_runs):
            for name, prog in (("kalder", kalder), ("floor", floor)):
                walls[name].append(spawn_wall([prog], trees.fresh(n)))
        km, fm = statistics.median(walls["kalder"]), statistics.median(walls["floor"])
        medians["kalder"].append(km)
        medians["floor"].append(fm)

        def step(name):
            ir = irs[name]
            if prev is None or n not in ir or ir[n] is None:
                return ""
            return group(round((ir[n] - ir[prev]) / (n - prev)))

        print("| %d | %s | %s | %s | %s | %s | %s | %.2f |" %
              (n, group(irs["kalder"].get(n)), step("kalder"), group(irs["floor"].get(n)),
               step("floor"), ms(km), ms(fm), km / fm))
        prev = n
    print()
    for name in ("kalder", "floor"):
        line = statistics.linear_regression(SIZES, medians[name])
        text = "- %s: wall time %.2f ms %+.1f us n" % (name, line.intercept * 1e3, line.slope * 1e6)
        if irs[name]:
            a, b, c = fit_quadratic(list(SIZES), [irs[name][n] for n in SIZES])
            text += ("; instructions %s + %s n + %.1f n^2 (the n^2 term is %.1f %% of a run at "
                     "%d files)" % (group(round(a)), group(round(b)), c,
                                    100 * c * LARGEST ** 2 / irs[name][LARGEST], LARGEST))
        print(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pairs", type=int, default=50, help="paired runs on each tree of up "
                        "to %d TIC files" % LARGEST)
    parser.add_argument("--large-pairs", type=int, default=50, help="paired runs on the "
                        "%d-file tree of the recipe command" % PER_PAIR[1])
    parser.add_argument("--scale-runs", type=int, default=21, help="runs per tree and program "
                        "in the scaling table")
    parser.add_argument("--measure", default="run,recipe,check", help="what to measure, of "
                        "run (kalder against the floor), recipe (the recipe command against the "
                        "floor of a hand-off) and check (kalder --check against a run); "
                        "default %(default)s")
    parser.add_argument("--kalder", help="measure this binary instead of building one")
    parser.add_argument("--build-dir", default=os.path.join(tempfile.gettempdir(), "kalder-bench"),
                        help="where KALDER and the floor are built (default: %(default)s)")
    parser.add_argument("--cores", help="the two cores to pin the runs to, e.g. 2,3 "
                        "(default: the last two this process may use)")
    parser.add_argument("--no-sync", action="store_true",
                        help="do not sync(2) after making each fresh copy")
    args = parser.parse_args()
    measured = set(args.measure.split(","))
    if not measured <= {"run", "recipe", "check"}:
        parser.error("--measure takes run, recipe and check")
    args.failed = False
    have = {tool: shutil.which(tool) is not None for tool in ("strace", "valgrind", "perf")}
    have["time"] = os.path.exists("/usr/bin/time")
    ir_tool = "callgrind" if have["valgrind"] else ("perf" if have["perf"] else None)

    kalder, floor, flags = build(args)
    cores = pin(args.cores)
    work = tempfile.mkdtemp(prefix="kalder-bench-trees-")
    trees = Trees(work, sync=not args.no_sync)
    for n in SIZES:
        trees.make(n)

    print("# KALDER against the floor\n")
    print("- kalder: %s" % kalder)
    print("- floor: bench/floor.cc, built with %s" % " ".join(flags))
    print("- machine: %d CPUs, runs pinned to cores %s, load average %.2f at the start" %
          (os.cpu_count(), ",".join(map(str, cores)), os.getloadavg()[0]))
    print("- tree: %d TIC files and their program files, 300 areas, fms1.app to fms50.app; "
          "%s after each fresh copy" % (LARGEST, "no sync" if args.no_sync else "sync"))
    if "run" in measured:
        run_part(args, kalder, floor, trees, work, have, ir_tool)
    if "recipe" in measured:
        recipe_part(args, kalder, floor, trees, work, have, ir_tool)
    if "check" in measured:
        check_part(args, kalder, trees)
    print("\n- load average %.2f at the end" % os.getloadavg()[0])
    shutil.rmtree(work, ignore_errors=True)
    if args.failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
