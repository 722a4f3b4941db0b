#!/usr/bin/env python3
"""Reverse conversion speed against rsvg-convert, PNG and PDF, with rsvg-convert's start-up
(its time on a 1 x 1 SVG) taken off each of its runs; best of three per file, interleaved;
and the bytes both wrote.

Inputs: the SVG files given, or up to 31 SVG files under /usr/share (those that Debian's
packages installed, taken in a fixed shuffled order) that our reverse conversion accepts.

    PYTHONPATH=python /usr/bin/python3 bench/reverse_speed.py [FILE ...]
"""

import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from lanternquill import _native


def seconds(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def ours(path, out):
    if os.path.exists(out):
        os.remove(out)
    _native._reverse_json(path, out)


def pick_files(work):
    found = []
    for root, _, names in os.walk("/usr/share"):
        found += [os.path.join(root, n) for n in names if n.endswith(".svg")]
    found = sorted(f for f in found if os.path.getsize(f) > 3000)
    random.Random(7).shuffle(found)
    chosen = []
    for path in found:
        if len(chosen) == 31:
            break
        try:
            ours(path, os.path.join(work, "probe.png"))
            chosen.append(path)
        except Exception:  # refused files are not timed
            pass
    return chosen


def main():
    work = tempfile.mkdtemp()
    files = sys.argv[1:] or pick_files(work)
    one = os.path.join(work, "one.svg")
    with open(one, "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>')
    print(f"{len(files)} files")
    for fmt in ("png", "pdf"):
        peer_out = os.path.join(work, "peer." + fmt)
        start = min(seconds(lambda: subprocess.run(["rsvg-convert", "-f", fmt, "-o", peer_out, one])) for _ in range(5))
        total_ours = total_peer = 0.0
        bytes_ours = bytes_peer = 0
        ratios, failures = [], 0
        for path in files:
            out = os.path.join(work, "ours." + fmt)
            try:
                a = min(seconds(lambda: ours(path, out)) for _ in range(3))
            except Exception:
                failures += 1
                continue
            b = min(seconds(lambda: subprocess.run(["rsvg-convert", "-f", fmt, "-o", peer_out, path],
                                                   capture_output=True)) for _ in range(3))
            b = max(b - start, 1e-4)
            total_ours += a
            total_peer += b
            bytes_ours += os.path.getsize(out)
            bytes_peer += os.path.getsize(peer_out)
            ratios.append(a / b)
        if ratios:
            print(f"{fmt}: ours {total_ours:.3f} s, rsvg-convert {total_peer:.3f} s (start-up {start * 1000:.1f} ms "
                  f"off each run): ratio {total_ours / total_peer:.2f}, per-file median {statistics.median(ratios):.2f}, "
                  f"failures {failures}; output {bytes_ours / 1e6:.2f} MB against {bytes_peer / 1e6:.2f} MB")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
