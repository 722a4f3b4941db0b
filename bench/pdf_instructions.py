"""Instructions of one conversion, counted by callgrind, for several module builds side by
side: each file is converted in a fresh interpreter under `valgrind --tool=callgrind`, and
an import-only twin (the same interpreter start, module import and output folder, no
conversion) is counted the same way and taken off, so that what is left is the
conversion's own work. Instruction counts do not depend on the machine's load, so two
builds compare in one run on a busy machine; the ratio of each build to the first is printed.

Run: python3 bench/pdf_instructions.py --build before=/tmp/base/python --build now=python \
         FILE.pdf [FILE.pdf ...] [--keep DIR] [--jobs 2]
     --build NAME=DIR: a folder holding a `lanternquill` package (scripts/setup.sh places
       the module of a build tree in its checkout's python/); the first is the reference
     --keep DIR: keep each run's callgrind output (DIR/NAME--FILE.out), for callgrind_annotate
     --jobs N: valgrind runs at once (each is single-threaded; the conversion runs at jobs=1)

Any file the converter reads works (the name says PDF because that is what it was made for).
The PDF text set it was made for: a groff page through Ghostscript
(`zcat /usr/share/man/man1/ls.1.gz | groff -man -Tps | ps2pdf - ls.pdf`) and four TeX
documentation files of the scorecard's cache (`find ~/.cache/lanternquill-bench/scorecard
-name ltnews05.pdf`, and amsclass.pdf, expressg.pdf and multicol.pdf, the latex/ copies).
A build to compare with is one worktree of the earlier commit with its module built
(`git worktree add DIR COMMIT && cd DIR && scripts/setup.sh`): pass DIR/python.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The conversion runs at jobs=1 so that the count is of one thread's work in a fixed order;
# hash randomisation is off so that the interpreter's own work is the same from run to run.
PROGRAM = """
import sys, tempfile
sys.path.insert(0, sys.argv[1])
from lanternquill import _native
out = tempfile.mkdtemp()
if sys.argv[2]:
    _native._convert_json(sys.argv[2], out, jobs=1)
"""


def instructions(module_dir, path, keep=None):
    """Instructions (Ir) of the whole process converting `path` (or only importing, when
    `path` is empty) with the module found in `module_dir`."""
    fd, out = tempfile.mkstemp(suffix=".callgrind")
    os.close(fd)
    env = dict(os.environ, PYTHONHASHSEED="0", PYTHONDONTWRITEBYTECODE="1")
    cmd = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", sys.executable, "-c", PROGRAM,
           module_dir, path]
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, check=False)
    total = None
    with open(out) as f:
        for line in f:
            m = re.match(r"(?:summary|totals):\s+(\d+)", line)
            if m:
                total = int(m.group(1))
    if keep:
        shutil.move(out, keep)
    else:
        os.unlink(out)
    if done.returncode != 0 or total is None:
        raise RuntimeError(f"{path or 'import'} under {module_dir}: exit {done.returncode}: "
                           f"{done.stderr.decode(errors='replace')[-400:]}")
    return total


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", action="append", required=True, metavar="NAME=DIR")
    ap.add_argument("--keep", help="folder for the callgrind outputs")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()
    builds = []
    for spec in args.build:
        name, _, folder = spec.partition("=")
        if not folder or not os.path.isdir(os.path.join(folder, "lanternquill")):
            ap.error(f"--build {spec}: no lanternquill package in {folder!r}")
        builds.append((name, os.path.abspath(folder)))
    if shutil.which("valgrind") is None:
        sys.exit("valgrind is not installed")
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    files = [os.path.abspath(p) for p in args.files]
    runs = [(name, folder, path) for name, folder in builds for path in [""] + files]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {}
        for name, folder, path in runs:
            keep = None
            if args.keep and path:
                keep = os.path.join(args.keep, f"{name}--{os.path.basename(path)}.out")
            futures[(name, path)] = pool.submit(instructions, folder, path, keep)
        counts = {key: future.result() for key, future in futures.items()}
    first = builds[0][0]
    header = f"{'file':28}" + "".join(f" {name:>14}" for name, _ in builds)
    header += "".join(f" {name + '/' + first:>14}" for name, _ in builds[1:])
    print("instructions of the conversion, the import-only twin taken off (M = 10^6)")
    print(header)
    for name, _ in builds:
        print(f"{'(import twin) ' + name:28} {counts[(name, '')] / 1e6:13.1f}M")
    for path in files:
        own = {name: counts[(name, path)] - counts[(name, '')] for name, _ in builds}
        row = f"{os.path.basename(path):28}" + "".join(f" {own[name] / 1e6:13.1f}M" for name, _ in builds)
        row += "".join(f" {own[name] / own[first]:13.3f}x" for name, _ in builds[1:])
        print(row)


if __name__ == "__main__":
    main()
