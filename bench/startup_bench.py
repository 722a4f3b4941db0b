#!/usr/bin/env python3
"""Start-up and one-file conversion against bare Python and the small per-file tools, in one run.

    /usr/bin/python3 bench/startup_bench.py [--runs N] [--rounds N] [--start-only]

1. `import lanternquill` (the checkout's python/ folder, as scripts/lanternquill runs it) against
   `python3 -c pass`: wall time of the whole process, best and median of N runs, and its peak
   RSS (as /usr/bin/time reports it).
2. The command's own start: `python3 -m lanternquill convert` of one small CSV, `... detect` of it
   and `python3 -c 'import lanternquill._native'`, each against `python3 -c pass`, the commands
   run in turn (interleaved) so that a change in the machine's load touches them alike; the
   median of each and its difference from bare Python's.
3. One file converted by `scripts/lanternquill convert IN -o OUT`, a new process per run, against
   the per-file peers of the family benches on the same file: mshow (mail), gerbv (Gerber),
   mobitool (MOBI), msgfmt (PO), LibreCAD's dxf2svg (DXF). A peer that is not installed is
   skipped and named. The inputs are small files made here, so the figures are start-up and
   one file's work, which is what a user running one command per file pays.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
sys.path.insert(0, str(ROOT / "tests" / "mail"))


TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def run_once(cmd, env=None, cwd=None, rss_file=None):
    """Wall seconds, peak RSS in MB and exit code of one process.

    The peak is what /usr/bin/time reports for the command: a child's own resource usage keeps
    the peak of the Python process it was forked from, which would hide the small peers."""
    if TIME and rss_file:
        cmd = [TIME, "-f", "%M", "-o", str(rss_file), *cmd]
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode("utf-8", "replace") if proc.stderr else ""
    proc.stderr.close()
    peak_kb = usage.ru_maxrss
    if TIME and rss_file:
        try:
            peak_kb = int(Path(rss_file).read_text().split()[-1])
        except (OSError, ValueError, IndexError):
            pass
    return elapsed, peak_kb / 1024.0, code, err


def measure(cmd, runs, env=None, prepare=None, cwd=None):
    """Best and median seconds and the median peak RSS of `runs` runs; None when a run fails."""
    times, rss = [], []
    rss_file = Path(tempfile.gettempdir()) / f"lq-startup-rss-{os.getpid()}"
    for _ in range(runs):
        if prepare:
            prepare()
        elapsed, peak, code, err = run_once(cmd, env, cwd, rss_file)
        if code != 0:
            return None, err.strip().splitlines()[-1:] or [f"exit {code}"]
        times.append(elapsed)
        rss.append(peak)
    rss_file.unlink(missing_ok=True)
    return (min(times), statistics.median(times), statistics.median(rss)), None


def interleaved(commands, runs, env, prepare=None):
    """The median wall seconds of each command over `runs` rounds, each round running every
    command once in turn; None for a command that failed (with its last line of error)."""
    times = {label: [] for label in commands}
    for _ in range(runs):
        for label, cmd in commands.items():
            if prepare:
                prepare()
            elapsed, _, code, err = run_once(cmd, env)
            if code != 0:
                return None, f"{label}: " + " ".join(err.strip().splitlines()[-1:] or [f"exit {code}"])
            times[label].append(elapsed)
    return {label: statistics.median(values) for label, values in times.items()}, None


def command_start(runs, env):
    """Prints the medians of the light commands and the native module's import against bare Python."""
    with tempfile.TemporaryDirectory(prefix="lq-startup-cmd-") as scratch:
        work = Path(scratch)
        src = work / "s.csv"
        src.write_bytes(b"region,units\nnorth,12\n")
        out = work / "out"
        commands = {
            "python3 -c pass": [PYTHON, "-c", "pass"],
            "import lanternquill._native": [PYTHON, "-c", "import lanternquill._native"],
            "lanternquill convert s.csv -o out": [PYTHON, "-m", "lanternquill", "convert", str(src), "-o", str(out)],
            "lanternquill detect s.csv": [PYTHON, "-m", "lanternquill", "detect", str(src)],
        }
        for cmd in commands.values():  # writes the bytecode of every module the commands load
            shutil.rmtree(out, ignore_errors=True)
            run_once(cmd, env)
        medians, error = interleaved(commands, runs, env, prepare=lambda: shutil.rmtree(out, ignore_errors=True))
    if medians is None:
        sys.exit(f"failed: {error}")
    bare = medians["python3 -c pass"]
    print(f"\n{'the command, interleaved runs':34} {'median ms':>9} {'added ms':>8}")
    for label, median in medians.items():
        print(f"{label:34} {median * 1e3:9.1f} {(median - bare) * 1e3:8.1f}")


# ---- inputs ---------------------------------------------------------------------------------

EML = b"""From: Ann Writer <ann@example.org>
To: Bob Reader <bob@example.org>
Subject: Quarterly figures
Date: Mon, 2 Mar 2026 10:00:00 +0000
MIME-Version: 1.0
Content-Type: text/plain; charset=utf-8

Dear Bob,

the figures for the quarter are attached below. Sales rose by four per cent,
costs fell by two, and the new office opens in May.

Regards,
Ann
"""

GERBER = b"""%FSLAX24Y24*%
%MOIN*%
%ADD10C,0.010*%
%ADD11R,0.060X0.060*%
D10*
X0Y0D02*
X10000Y0D01*
X10000Y10000D01*
X0Y10000D01*
X0Y0D01*
D11*
X2500Y2500D03*
X7500Y2500D03*
X7500Y7500D03*
X2500Y7500D03*
M02*
"""

PO = """msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\\n"
"Language: de\\n"

""" + "".join(f'#: src/main.c:{i}\nmsgid "Message number {i}"\nmsgstr "Nachricht Nummer {i}"\n\n'
              for i in range(1, 41))


def dxf_text():
    """A small ASCII DXF drawing: a square, its diagonals and a circle."""
    entities = []
    for (x1, y1, x2, y2) in [(0, 0, 100, 0), (100, 0, 100, 100), (100, 100, 0, 100), (0, 100, 0, 0),
                             (0, 0, 100, 100), (0, 100, 100, 0)]:
        entities += ["0", "LINE", "8", "0", "10", str(x1), "20", str(y1), "11", str(x2), "21", str(y2)]
    entities += ["0", "CIRCLE", "8", "0", "10", "50", "20", "50", "40", "30"]
    return "\n".join(["0", "SECTION", "2", "ENTITIES", *entities, "0", "ENDSEC", "0", "EOF", ""])


def mobi_book():
    from mobi_builder import book

    html = b"<html><body><h1>Chapter one</h1>" + b"<p>It was a quiet morning in the harbour town.</p>" * 20 \
        + b"</body></html>"
    return book(html, encoding=65001, full_name=b"A Short Book")


# (family, input name, input bytes, peer name, peer command given the input and a scratch folder)
CASES = [
    ("mail (EML)", "note.eml", lambda: EML, "mshow", lambda src, work: ["mshow", str(src)]),
    ("Gerber", "board.gbr", lambda: GERBER, "gerbv",
     lambda src, work: ["gerbv", "-x", "svg", "-o", str(work / "peer.svg"), str(src)]),
    ("MOBI", "book.mobi", mobi_book, "mobitool", lambda src, work: ["mobitool", "-d", "-o", str(work), str(src)]),
    ("PO", "de.po", lambda: PO.encode(), "msgfmt",
     lambda src, work: ["msgfmt", "--statistics", "-o", str(work / "peer.mo"), str(src)]),
    ("DXF", "part.dxf", lambda: dxf_text().encode(), "librecad",
     lambda src, work: ["librecad", "dxf2svg", "-o", str(work / "peer.svg"), str(src)]),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=15, help="runs per figure (default 15)")
    parser.add_argument("--rounds", type=int, default=41,
                        help="rounds of the interleaved command figures (default 41)")
    parser.add_argument("--start-only", action="store_true",
                        help="only the start-up figures, not the one-file conversions against the peers")
    parser.add_argument("--no-bytecode", action="store_true",
                        help="keep PYTHONDONTWRITEBYTECODE: the package is compiled from source on every run")
    args = parser.parse_args()
    runs = max(1, args.runs)

    env = dict(os.environ)
    scratch_cache = tempfile.TemporaryDirectory(prefix="lq-startup-pycache-")
    if not args.no_bytecode:
        # As an installed package (pip compiles it) or a checkout runs after its first import:
        # from bytecode, kept in a scratch folder rather than in the tree.
        env.pop("PYTHONDONTWRITEBYTECODE", None)
        env["PYTHONPYCACHEPREFIX"] = scratch_cache.name
    env["PYTHONPATH"] = str(ROOT / "python") + (os.pathsep + env["PYTHONPATH"] if env.get("PYTHONPATH") else "")
    # The peers that open a window get none; Qt programs draw off screen.
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    module = next((ROOT / "python" / "lanternquill").glob("_native*.so"), None)
    if module is None:
        sys.exit("no built module in python/lanternquill: run scripts/setup.sh first")

    print(f"module {module.name}: {module.stat().st_size / 1e6:.1f} MB; {runs} runs per figure; the package "
          + ("compiled from source on every run" if args.no_bytecode else "run from bytecode") + "\n")
    run_once([PYTHON, "-c", "import lanternquill"], env)  # writes the bytecode
    print(f"{'start-up':34} {'best ms':>8} {'median ms':>9} {'RSS MB':>7}")
    rows = {}
    for label, code in [("python3 -c pass", "pass"), ("python3 -c 'import lanternquill'", "import lanternquill")]:
        figures, error = measure([PYTHON, "-c", code], runs, env=env)
        if figures is None:
            sys.exit(f"{label} failed: {error}")
        rows[label] = figures
        best, median, rss = figures
        print(f"{label:34} {best * 1e3:8.1f} {median * 1e3:9.1f} {rss:7.1f}")
    (b0, m0, r0), (b1, m1, r1) = rows.values()
    print(f"{'import lanternquill, added':34} {(b1 - b0) * 1e3:8.1f} {(m1 - m0) * 1e3:9.1f} {r1 - r0:7.1f}")
    command_start(max(1, args.rounds), env)

    if args.start_only:
        return
    print(f"\n{'one file, a process per run':26} {'ours best':>9} {'median':>7} {'RSS':>5}   "
          f"{'peer':10} {'best':>6} {'median':>7} {'RSS':>5}  {'ratio':>5}")
    skipped = []
    cli = [str(ROOT / "scripts" / "lanternquill"), "convert"]
    with tempfile.TemporaryDirectory(prefix="lq-startup-") as scratch:
        work = Path(scratch)
        for family, name, make, peer, peer_cmd in CASES:
            src = work / name
            src.write_bytes(make())
            out = work / "out"

            def fresh():
                shutil.rmtree(out, ignore_errors=True)

            ours, error = measure([*cli, str(src), "-o", str(out), "--quiet"], runs, env=env, prepare=fresh)
            if ours is None:
                print(f"{family:26} ours failed: {' '.join(error)}")
                continue
            line = f"{family:26} {ours[0] * 1e3:7.1f}ms {ours[1] * 1e3:5.1f}ms {ours[2]:5.0f}   "
            if shutil.which(peer) is None:
                skipped.append(peer)
                print(line + f"{peer:10} (not installed)")
                continue
            peer_work = work / "peer"
            peer_work.mkdir(exist_ok=True)
            theirs, error = measure(peer_cmd(src, peer_work), runs, env=env, cwd=peer_work)
            if theirs is None:
                print(line + f"{peer:10} failed: {' '.join(error)[:60]}")
                continue
            print(line + f"{peer:10} {theirs[0] * 1e3:4.1f}ms {theirs[1] * 1e3:5.1f}ms {theirs[2]:5.0f}  "
                  f"{ours[1] / theirs[1]:5.1f}x")
    print("\nms: wall time of the whole process; RSS: its peak in MB (median); ratio: our median over the peer's.")
    if skipped:
        print("skipped (not installed): " + ", ".join(skipped))


if __name__ == "__main__":
    main()
