#!/usr/bin/env python3
"""Benchmark of one whole KALDER run on the largest inbound directory its tables allow.

Builds a release binary, creates the data (145 TIC files with 145 program files, long
descriptions, a 300-area area file, an output series fms1.app to fms50.app), and reports over
RUNS runs the median wall time and peak resident memory of a run, beside the same figures for
the floor (one process reading every input file once and writing the same number of bytes),
and an instruction count of one run from callgrind when valgrind is installed.

    python3 bench/bench.py [RUNS]
"""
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
RUNS = int(sys.argv[1]) if len(sys.argv) > 1 else 15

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


def make_tree(base):
    rnd = random.Random(1994)
    write(os.path.join(base, "kalder.cfg"), dos([
        "; benchmark settings", "Benchmark BBS", ".\\IN\\", ".\\KALDER.ARE", ".\\OUT", "DL44"]))
    areas = []
    for k in range(300):
        tag = "AREA%03d" % k
        areas += ["AREA D:\\FILES\\A%03d %s" % (k, tag), "  1:123/45 PASSWORD", "Code %03d" % k]
    write(os.path.join(base, "KALDER.ARE"), dos(areas))
    for i in range(145):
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


def measure(argv, cwd):
    """Wall time of one run, and its peak resident memory in KiB.

    The wall time is taken around a posix_spawn of the program itself. The peak resident memory
    comes from a second, identical run under GNU time: the rusage of a child of this Python
    process would count the Python image it was forked from."""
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
        raise SystemExit("%s failed with status %d" % (argv[0], status))
    return wall


def peak_rss(argv, cwd):
    out = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, cwd=cwd, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, check=True)
    return int(out.stderr.strip().splitlines()[-1])


def written_bytes(tree):
    names = ["ticlist.txt", "ticpglst.txt", "FMS1.APP", "kalder.log"]
    total = sum(os.path.getsize(os.path.join(tree, n)) for n in names
                if os.path.exists(os.path.join(tree, n)))
    return total + os.path.getsize(os.path.join(tree, "OUT", "FMS1.APP"))


def main():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                    "-DKALDER_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j4", "--target", "kalder"], check=True,
                   stdout=subprocess.DEVNULL)
    floor = os.path.join(BUILD, "floor")
    subprocess.run(["c++", "-O2", "-o", floor, os.path.join(ROOT, "bench", "floor.cc")], check=True)
    kalder = os.path.join(BUILD, "kalder")

    work = tempfile.mkdtemp(prefix="kalder-bench-")
    template = os.path.join(work, "template")
    make_tree(template)
    tree = os.path.join(work, "run")

    def fresh():
        shutil.rmtree(tree, ignore_errors=True)
        shutil.copytree(template, tree, symlinks=True)

    fresh()
    measure([kalder], tree)  # warm-up, and the byte count for the floor
    # What a run writes: the two listings (41 bytes an entry line, about 200 bytes of header and
    # summary each; they are deleted at the end of the run), .\FMS1.APP and its copy, the log.
    entry_bytes = os.path.getsize(os.path.join(tree, "FMS1.APP"))
    listed = len(os.listdir(os.path.join(template, "IN")))
    tic_count = sum(1 for n in os.listdir(os.path.join(template, "IN")) if n.endswith(".TIC"))
    out_bytes = 2 * entry_bytes + os.path.getsize(os.path.join(tree, "kalder.log")) + \
        41 * (listed + 2 + tic_count) + 400
    inputs = [os.path.join(template, "kalder.cfg"), os.path.join(template, "KALDER.ARE")] + \
        sorted(os.path.join(template, "IN", n) for n in os.listdir(os.path.join(template, "IN"))
               if n.upper().endswith(".TIC"))

    floor_argv = [floor, os.path.join(tree, "floor.out"), str(out_bytes)] + inputs
    runs, floors = [], []
    for _ in range(RUNS):
        fresh()
        runs.append(measure([kalder], tree))
        floors.append(measure(floor_argv, tree))
    k_wall, f_wall = statistics.median(runs), statistics.median(floors)
    k_rss = f_rss = 0
    if os.path.exists("/usr/bin/time"):
        fresh()
        k_rss = peak_rss([kalder], tree)
        f_rss = peak_rss(floor_argv, tree)

    entries = open(os.path.join(tree, "FMS1.APP"), "rb").read().count(b"\r\n")
    print("inputs: 145 TIC files, 145 program files, 300 areas, fms1.app to fms50.app")
    print("delivered fms1.app: %d lines; floor writes %d bytes" % (entries, out_bytes))
    print("runs: %d" % RUNS)
    print("kalder  median wall %8.2f ms   peak RSS %6.2f MiB" % (k_wall * 1e3, k_rss / 1024))
    print("floor   median wall %8.2f ms   peak RSS %6.2f MiB" % (f_wall * 1e3, f_rss / 1024))
    print("ratio   wall %.2f (target <= 2.00)   peak RSS target < 6 MiB: %s" %
          (k_wall / f_wall, "met" if 0 < k_rss < 6 * 1024 else "MISSED or not measured"))

    if shutil.which("valgrind"):
        fresh()
        out = os.path.join(work, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, kalder],
                       cwd=tree, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        text = open(out).read()
        m = re.search(r"^(?:summary|totals): (\d+)", text, re.M)
        print("callgrind: %s instructions in one run" % (format(int(m.group(1)), ",") if m else "?"))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
