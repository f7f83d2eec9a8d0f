#!/usr/bin/env python3
"""Benchmark of whole KALDER runs against the honest floor, and how a run's cost grows.

    python3 bench/bench.py [--pairs N] [--scale-runs N] [--kalder PATH] [--no-sync]

Builds a release binary in build-release (or takes --kalder), and the two floors:

  honest_floor (bench/honest_floor.cc): the system work every run on the same tree must do and
      nothing more: reads the settings, the area file and every TIC file once, one read of the
      output directory and the renames of the series members present, one listing of the
      inbound with a stat per entry, writes the two listings, .\\FMS1.APP and its copy (one
      fsync, one rename), deletes the listings, writes the log and the console report, each
      with the byte volume a real run writes (taken from a traced run of the same tree).
  floor (bench/floor.cc): the earlier floor, reading every input once and writing as many
      bytes, without the directory work and the fsync.

The trees: a 300-area area file, an output series fms1.app to fms50.app, and n TIC files with
their program files and long descriptions, for n = 0, 10, 50, 100 and 145 (145 is the most the
300-slot tables allow: the inbound listing holds 2 n + 2 entries).

On the largest tree: PAIRS paired runs on fresh copies (kalder, honest floor, floor; kalder,
...), the median, min and max of the pair-by-pair ratio kalder/honest floor and the median wall
time of each; peak resident memory (GNU time); instructions (callgrind, total Ir); system calls
by kind (strace -f -c). Then the scaling table: instructions and wall time for each n, the
increment per added TIC file and a least-squares fit Ir = a + b n + c n^2.

Needs python3, a C++ compiler, cmake; GNU time, valgrind and strace for their parts (apt-get
install -y time valgrind strace). Not part of the tests or CI.
"""
import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-release")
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
        write(os.path.join(base, "IN", name), bytes(rnd.getrandbits(8) for _ in range(2000 + i)))
        write(os.path.join(base, "IN", "TK%06d.TIC" % i), dos([
            "Created by a TIC processor 1.9", "File %s" % name.lower(),
            "Area area%03d" % rnd.randrange(300), "Areadesc Benchmark area",
            "Desc " + desc, "From 1:123/4", "To 1:123/45", "Origin 1:1/0",
            "Size %d" % (2000 + i), "Crc %08X" % rnd.getrandbits(32),
            "Path 1:1/0 1672531200 Sun Jan 01 00:00:00 2023 UTC", "Seenby 1:1/0", "Pw PLACEHOLDER"]))
    for n in range(1, 51):
        write(os.path.join(base, "OUT", "fms%d.app" % n),
              dos(["OLD%05d.ZIP      1200  01-01-94  An older entry %d" % (n, n) + " " * 20 + "UTL"]))


class Trees:
    """Template trees, and a fresh copy of one for every measured run."""

    def __init__(self, work, sync):
        self.work = work
        self.sync = sync
        self.run_dir = os.path.join(work, "run")

    def template(self, n):
        return os.path.join(self.work, "template%d" % n)

    def fresh(self, n):
        shutil.rmtree(self.run_dir, ignore_errors=True)
        shutil.copytree(self.template(n), self.run_dir, symlinks=True)
        if self.sync:
            # The run's fsync should not pay for writing back the copy just made.
            os.sync()
        return self.run_dir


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


def callgrind_ir(argv, cwd, out):
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + argv,
                   cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    m = re.search(r"^(?:summary|totals): (\d+)", open(out).read(), re.M)
    return int(m.group(1)) if m else None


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


def written_volumes(kalder, cwd, work):
    """The bytes one run writes to each of its files, from a strace of its writes."""
    trace = os.path.join(work, "writes.trace")
    subprocess.run(["strace", "-f", "-y", "-e", "trace=write", "-o", trace, kalder], cwd=cwd,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    volumes = {"ticlist": 0, "pglist": 0, "entries": 0, "log": 0, "console": 0}
    root = os.path.realpath(cwd)
    where = {os.path.join(root, "ticlist.txt"): "ticlist",
             os.path.join(root, "ticpglst.txt"): "pglist",
             os.path.join(root, "FMS1.APP"): "entries",
             os.path.join(root, "kalder.log"): "log", os.devnull: "console"}
    for line in open(trace):
        m = re.match(r"(?:\d+\s+)?write\(\d+<([^>]*)>,.*\)\s+=\s+(\d+)$", line.strip())
        if m and m.group(1) in where:
            volumes[where[m.group(1)]] += int(m.group(2))
    return volumes


class Programs:
    def __init__(self, kalder, honest, floor, trees, volumes):
        self.kalder, self.honest, self.floor = kalder, honest, floor
        self.trees, self.volumes = trees, volumes

    def kalder_argv(self, n):
        return [self.kalder]

    def honest_argv(self, n):
        v = self.volumes[n]
        return [self.honest, "kalder.cfg", "KALDER.ARE", "IN", "OUT", str(v["ticlist"]),
                str(v["pglist"]), str(v["entries"]), str(v["log"]), str(v["console"])]

    def floor_argv(self, n):
        v = self.volumes[n]
        template = self.trees.template(n)
        inputs = [os.path.join(template, "kalder.cfg"), os.path.join(template, "KALDER.ARE")] + \
            sorted(os.path.join(template, "IN", f) for f in os.listdir(os.path.join(template, "IN"))
                   if f.upper().endswith(".TIC"))
        total = v["ticlist"] + v["pglist"] + 2 * v["entries"] + v["log"] + v["console"]
        return [self.floor, "floor.out", str(total)] + inputs


def timed(programs, kinds, n, rounds):
    """Rounds of runs, one of each kind a round in turn, each on a fresh copy."""
    walls = {k: [] for k in kinds}
    for _ in range(rounds):
        for k in kinds:
            argv = getattr(programs, k + "_argv")(n)
            walls[k].append(spawn_wall(argv, programs.trees.fresh(n)))
    return walls


def ms(seconds):
    return "%.2f" % (seconds * 1e3)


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


def build(args):
    os.makedirs(BUILD, exist_ok=True)
    if args.kalder:
        kalder = os.path.abspath(args.kalder)
    else:
        subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                        "-DKALDER_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", BUILD, "-j4", "--target", "kalder"], check=True,
                       stdout=subprocess.DEVNULL)
        kalder = os.path.join(BUILD, "kalder")
    built = []
    for name in ("honest_floor", "floor"):
        target = os.path.join(BUILD, name)
        # Linked as kalder is: the C library dynamically, the C++ runtime (unused here) statically.
        subprocess.run(["c++", "-O2", "-std=c++20", "-Wall", "-Wextra", "-static-libstdc++", "-static-libgcc", "-o",
                        target, os.path.join(ROOT, "bench", name + ".cc")], check=True)
        built.append(target)
    return kalder, built[0], built[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pairs", type=int, default=50, help="paired runs on the largest tree")
    parser.add_argument("--scale-runs", type=int, default=31, help="runs per tree in the scaling table")
    parser.add_argument("--kalder", help="measure this binary instead of building one")
    parser.add_argument("--no-sync", action="store_true",
                        help="do not sync(2) after making each fresh copy")
    args = parser.parse_args()
    have = {tool: shutil.which(tool) is not None for tool in ("strace", "valgrind")}
    have["time"] = os.path.exists("/usr/bin/time")
    if not have["strace"]:
        raise SystemExit("strace is needed for the byte volumes of the honest floor "
                         "(apt-get install -y strace)")

    kalder, honest, floor = build(args)
    work = tempfile.mkdtemp(prefix="kalder-bench-")
    trees = Trees(work, sync=not args.no_sync)
    volumes, syscalls = {}, {}
    for n in SIZES:
        make_tree(trees.template(n), n)
        volumes[n] = written_volumes(kalder, trees.fresh(n), work)
        syscalls[n] = strace_counts([kalder], trees.fresh(n))
    programs = Programs(kalder, honest, floor, trees, volumes)

    v = volumes[LARGEST]
    print("machine: %d CPUs, load average %.2f at the start" % (os.cpu_count(), os.getloadavg()[0]))
    print("tree: %d TIC files, %d program files, 300 areas, fms1.app to fms50.app" %
          (LARGEST, LARGEST))
    print("a run writes: ticlist.txt %d, ticpglst.txt %d, FMS1.APP %d (and its copy), "
          "kalder.log %d, console %d bytes" %
          (v["ticlist"], v["pglist"], v["entries"], v["log"], v["console"]))

    # Paired runs on the largest tree.
    timed(programs, ("kalder", "honest", "floor"), LARGEST, 3)  # warm-up
    walls = timed(programs, ("kalder", "honest", "floor"), LARGEST, args.pairs)
    ratios = [k / h for k, h in zip(walls["kalder"], walls["honest"])]
    print("\n## paired runs (%d pairs, fresh copy each, %s)" %
          (args.pairs, "no sync" if args.no_sync else "sync after each copy"))
    print("ratio kalder/honest floor, pair by pair: median %.2f  min %.2f  max %.2f" %
          (statistics.median(ratios), min(ratios), max(ratios)))
    for k, label in (("kalder", "kalder"), ("honest", "honest floor"), ("floor", "old floor")):
        w = walls[k]
        print("%-13s wall median %s ms  (min %s, max %s)" %
              (label, ms(statistics.median(w)), ms(min(w)), ms(max(w))))
    print("ratio kalder/old floor (medians): %.2f" %
          (statistics.median(walls["kalder"]) / statistics.median(walls["floor"])))

    if have["time"]:
        rss = {k: max(peak_rss_kib(getattr(programs, k + "_argv")(LARGEST),
                                   trees.fresh(LARGEST)) for _ in range(5))
               for k in ("kalder", "honest")}
        print("peak resident memory (max of 5): kalder %.2f MiB, honest floor %.2f MiB "
              "(target under 6 MiB)" % (rss["kalder"] / 1024, rss["honest"] / 1024))

    irs, honest_ir = {}, None
    if have["valgrind"]:
        out = os.path.join(work, "callgrind.out")
        for n in SIZES:
            irs[n] = callgrind_ir(programs.kalder_argv(n), trees.fresh(n), out)
        honest_ir = callgrind_ir(programs.honest_argv(LARGEST), trees.fresh(LARGEST), out)
        print("instructions (callgrind Ir) at %d TIC files: kalder %s, honest floor %s" %
              (LARGEST, format(irs[LARGEST], ","), format(honest_ir, ",")))

    floor_calls = strace_counts(programs.honest_argv(LARGEST), trees.fresh(LARGEST))
    print("\n## system calls by kind at %d TIC files (strace -f -c)" % LARGEST)
    print("| system call | kalder | honest floor |\n|---|---:|---:|")
    run_calls = syscalls[LARGEST]
    for name in sorted(set(run_calls) | set(floor_calls),
                       key=lambda s: (-run_calls.get(s, 0), -floor_calls.get(s, 0), s)):
        print("| %s | %d | %d |" % (name, run_calls.get(name, 0), floor_calls.get(name, 0)))
    print("| total | %d | %d |" % (sum(run_calls.values()), sum(floor_calls.values())))

    # Scaling.
    print("\n## scaling (%d runs per tree, wall medians)" % args.scale_runs)
    print("| TIC files | instructions | instr per added TIC | system calls | kalder ms | "
          "us per added TIC | honest floor ms | ratio |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|")
    prev, prev_wall = None, None
    medians = {"kalder": [], "honest": []}
    for n in SIZES:
        timed(programs, ("kalder", "honest"), n, 2)
        w = timed(programs, ("kalder", "honest"), n, args.scale_runs)
        k, h = statistics.median(w["kalder"]), statistics.median(w["honest"])
        medians["kalder"].append(k)
        medians["honest"].append(h)
        ir = irs.get(n)
        step = "" if prev is None or ir is None else format(round((ir - irs[prev]) / (n - prev)), ",")
        wall_step = "" if prev is None else "%.1f" % ((k - prev_wall) / (n - prev) * 1e6)
        print("| %d | %s | %s | %d | %s | %s | %s | %.2f |" %
              (n, format(ir, ",") if ir else "-", step, sum(syscalls[n].values()), ms(k),
               wall_step, ms(h), k / h))
        prev, prev_wall = n, k
    slopes = [statistics.linear_regression(SIZES, medians[k]) for k in ("kalder", "honest")]
    print("wall time, least squares line: kalder %.2f ms + %.1f us n, honest floor %.2f ms + %.1f us n"
          % (slopes[0].intercept * 1e3, slopes[0].slope * 1e6, slopes[1].intercept * 1e3,
             slopes[1].slope * 1e6))
    if irs:
        a, b, c = fit_quadratic(list(SIZES), [irs[n] for n in SIZES])
        print("fit: instructions = %.0f + %.0f n + %.2f n^2  (n^2 term at %d files: %.1f %% of the run)"
              % (a, b, c, LARGEST, 100 * c * LARGEST ** 2 / irs[LARGEST]))
    print("load average %.2f at the end" % os.getloadavg()[0])
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
