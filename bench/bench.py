#!/usr/bin/env python3
"""Benchmark of whole KALDER runs against the floor, and how a run's cost grows with the inbound.

    python3 bench/bench.py [--pairs N] [--scale-runs N] [--kalder PATH] [--build-dir DIR]
                           [--cores A,B] [--no-sync]

Builds KALDER as it is built for users (cmake -DCMAKE_BUILD_TYPE=Release -DKALDER_TESTS=OFF:
-O3, the hardening flags, -static-libstdc++) in BUILD-DIR (default: kalder-bench in the
temporary directory, never inside the source tree), or measures the binary --kalder names.
The floor (bench/floor.cc) is built with the same compile and link flags as KALDER's main.cc,
read from that CMake build. The floor is one lean program that does the work a run on the
same tree must do and no more: the lock, the settings, the area file, the rotation of the
series, one listing of the inbound with a stat per entry and the two listing files, every TIC
file read and its description wrapped, .\\FMS1.APP and its durable copy, the deletion of the
listings, the log (a write per line) and the console report. Both must deliver the same
fms1.app; the script checks it.

The trees: a 300-area area file, an output series fms1.app to fms50.app, and n TIC files with
their program files and long descriptions, for n = 0, 10, 50, 100 and 145 (145 is the most the
300-line listing allows: the inbound listing holds 2 n + 2 entries and 7 other lines).

All runs are pinned to two cores (sched_setaffinity, as taskset does). On the 145-file tree:
PAIRS paired runs, each program on its own fresh copy (which one goes first alternates), the
median, min and max of the pair-by-pair ratio kalder/floor, and the wall times; system calls by
kind (strace -f -c) and where KALDER's extra calls go (strace -f -y, by call and target);
instructions (callgrind total Ir, or perf stat when valgrind is missing); peak resident memory
(GNU time, the largest of 5 runs). Then the scaling table over n: instructions and median wall
time per n for both, and least-squares fits Ir = a + b n + c n^2.

Needs python3, a C++ compiler and cmake; strace, valgrind (or perf) and GNU time for their
parts (apt-get install -y strace valgrind time). Not part of the tests or CI.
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


def make_tree(base, tics):
    """The tree of a run with `tics` TIC files; a smaller tree's inbound is a prefix of a
    larger one's."""
    rnd = random.Random(1994)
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

    def template(self, n):
        return os.path.join(self.work, "template%d" % n)

    def fresh(self, n, slot="run"):
        run_dir = os.path.join(self.work, slot)
        shutil.rmtree(run_dir, ignore_errors=True)
        shutil.copytree(self.template(n), run_dir, symlinks=True)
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
    out = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, cwd=cwd, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, check=True)
    return int(out.stderr.strip().splitlines()[-1])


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


def same_delivery(kalder, floor, trees, n):
    """Whether both programs deliver the same fms1.app and leave the same series on tree n."""
    outs = []
    for prog, slot in ((kalder, "check-kalder"), (floor, "check-floor")):
        run_dir = trees.fresh(n, slot)
        spawn_wall([prog], run_dir)
        out = os.path.join(run_dir, "OUT")
        outs.append((sorted(os.listdir(out)), open(os.path.join(out, "fms1.app"), "rb").read()))
    return outs[0] == outs[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pairs", type=int, default=50, help="paired runs on the largest tree")
    parser.add_argument("--scale-runs", type=int, default=21, help="runs per tree and program "
                        "in the scaling table")
    parser.add_argument("--kalder", help="measure this binary instead of building one")
    parser.add_argument("--build-dir", default=os.path.join(tempfile.gettempdir(), "kalder-bench"),
                        help="where KALDER and the floor are built (default: %(default)s)")
    parser.add_argument("--cores", help="the two cores to pin the runs to, e.g. 2,3 "
                        "(default: the last two this process may use)")
    parser.add_argument("--no-sync", action="store_true",
                        help="do not sync(2) after making each fresh copy")
    args = parser.parse_args()
    have = {tool: shutil.which(tool) is not None for tool in ("strace", "valgrind", "perf")}
    have["time"] = os.path.exists("/usr/bin/time")
    ir_tool = "callgrind" if have["valgrind"] else ("perf" if have["perf"] else None)

    kalder, floor, flags = build(args)
    cores = pin(args.cores)
    work = tempfile.mkdtemp(prefix="kalder-bench-trees-")
    trees = Trees(work, sync=not args.no_sync)
    for n in SIZES:
        make_tree(trees.template(n), n)

    print("# KALDER against the floor\n")
    print("- kalder: %s" % kalder)
    print("- floor: bench/floor.cc, built with %s" % " ".join(flags))
    print("- machine: %d CPUs, runs pinned to cores %s, load average %.2f at the start" %
          (os.cpu_count(), ",".join(map(str, cores)), os.getloadavg()[0]))
    print("- tree: %d TIC files and their program files, 300 areas, fms1.app to fms50.app; "
          "%s after each fresh copy" % (LARGEST, "no sync" if args.no_sync else "sync"))
    same = all(same_delivery(kalder, floor, trees, n) for n in (0, LARGEST))
    print("- delivered fms1.app and series, kalder and floor, at 0 and %d TIC files: %s" %
          (LARGEST, "identical" if same else "DIFFERENT"))

    # Paired runs on the largest tree.
    def pair(n):
        order = (("kalder", kalder), ("floor", floor))
        if random.random() < 0.5:
            order = order[::-1]
        walls = {}
        for name, prog in order:
            walls[name] = spawn_wall([prog], trees.fresh(n))
        return walls

    for _ in range(3):
        pair(LARGEST)  # warm-up
    pairs = [pair(LARGEST) for _ in range(args.pairs)]
    ratios = [p["kalder"] / p["floor"] for p in pairs]
    kw = [p["kalder"] for p in pairs]
    fw = [p["floor"] for p in pairs]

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

        print("\n## system calls by kind at %d TIC files (strace -f -c)\n" % LARGEST)
        print("| call | kalder | floor | kalder - floor |\n|---|---:|---:|---:|")
        k, f = calls["kalder"], calls["floor"]
        for name in sorted(set(k) | set(f), key=lambda s: (-(k.get(s, 0) - f.get(s, 0)),
                                                           -k.get(s, 0), s)):
            print("| %s | %d | %d | %+d |" % (name, k.get(name, 0), f.get(name, 0),
                                             k.get(name, 0) - f.get(name, 0)))
        print("| total | %d | %d | %+d |" % (tk, tf, tk - tf))

        kt = calls_by_target([kalder], trees.fresh(LARGEST), work)
        ft = calls_by_target([floor], trees.fresh(LARGEST), work)
        print("\n## where the calls differ, by call and target (strace -f -y; # stands for "
              "digits, `fd` for a call on an open descriptor, paths relative to the run; rename "
              "and renameat, statfs and fstatfs counted as one)\n")
        print("| call | target | kalder | floor |\n|---|---|---:|---:|")
        rows = [(key, kt.get(key, 0), ft.get(key, 0)) for key in set(kt) | set(ft)]
        rows = [r for r in rows if r[1] != r[2]]
        rows.sort(key=lambda r: (-abs(r[1] - r[2]), r[0]))
        for (name, target), kc, fc in rows[:40]:
            print("| %s | `%s` | %d | %d |" % (name, target, kc, fc))
        if len(rows) > 40:
            print("| ... | %d more rows | | |" % (len(rows) - 40))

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
    print("- load average %.2f at the end" % os.getloadavg()[0])
    shutil.rmtree(work, ignore_errors=True)
    if not same:
        sys.exit(1)


if __name__ == "__main__":
    main()
