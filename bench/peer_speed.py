"""Speed of one file against a peer tool, two ways: per command (our interpreter start,
module import and conversion, against the peer's command) and in process (the conversion
alone, timed inside this interpreter, against the peer's whole command). Both are ratios of
ours over the peer's; below 1 we are faster. Commands run interleaved, ours then the peer's,
five pairs after a warm-up, and the ratio is the median of the pair ratios; the in-process
time is the median of five conversions.

Used by dxf_bench.py (LibreCAD) and fab_bench.py (gerbv); a peer that is not installed is
named and skipped.
"""

import json
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "python"))
from lanternquill import _native  # noqa: E402

CONVERT = f"""
import sys
sys.path.insert(0, {str(HERE.parent / 'python')!r})
from lanternquill import _native
_native._convert_json(sys.argv[1], sys.argv[2])
"""


def _wall(cmd, timeout=300):
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout, check=False)
    return time.perf_counter() - start


def in_process_seconds(path, repeats=5):
    """The median wall time of the conversion inside this process."""
    times = []
    for _ in range(repeats):
        with tempfile.TemporaryDirectory() as out:
            start = time.perf_counter()
            json.loads(_native._convert_json(str(path), out))
            times.append(time.perf_counter() - start)
    return statistics.median(times)


def peer_ratios(path, peer_cmd, pairs=5):
    """(per command, in process): ours over the peer's whole run."""
    with tempfile.TemporaryDirectory() as out:
        ours_cmd = [sys.executable, "-c", CONVERT, str(path), str(pathlib.Path(out) / "ours")]
        _wall(ours_cmd), _wall(peer_cmd)  # warm-up
        ours_t, peer_t, ratios = [], [], []
        for _ in range(pairs):
            shutil.rmtree(pathlib.Path(out) / "ours", ignore_errors=True)
            a = _wall(ours_cmd)
            b = _wall(peer_cmd)
            ours_t.append(a), peer_t.append(b), ratios.append(a / b)
    return statistics.median(ratios), in_process_seconds(path) / statistics.median(peer_t)


def report(files, peer_name, peer_exe, peer_command):
    """Prints the two ratios of each file that exists; `peer_command(path, out_dir)` builds
    the command line of the peer, the program `peer_exe`."""
    if shutil.which(peer_exe) is None:
        print(f"speed: {peer_name} ({peer_exe}) is not installed")
        return
    for path in files:
        path = pathlib.Path(path)
        if not path.is_file():
            continue
        with tempfile.TemporaryDirectory() as out:
            try:
                per_command, in_process = peer_ratios(path, peer_command(path, pathlib.Path(out)))
            except ValueError as refusal:
                print(f"speed {path.name}: refused: {refusal}")
                continue
        print(f"speed {path.name}: ours/{peer_name} per command {per_command:.2f}, "
              f"conversion in process over the {peer_name} run {in_process:.2f}")
