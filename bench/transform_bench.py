"""Throughput of _transform_svg (minify, precision 3, clean_paths) over a generated drawing
of 50,000 paths (about 10 MB), in MB/s. When the svgo command is installed (on PATH or in a
local node_modules), the same file is timed through it too for comparison; it is never
installed from here, and its column is skipped when it is absent.

Run: PYTHONPATH=python python3 bench/transform_bench.py [--paths N] [--repeat N]
"""

import argparse
import os
import random
import shutil
import subprocess
import tempfile
import time

from lanternquill import _native


def generated_svg(paths):
    rng = random.Random(12345)
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n',
             '<svg xmlns="http://www.w3.org/2000/svg" width="210mm" height="297mm" data-source-format="bench">\n',
             '  <desc>generated drawing</desc>\n  <style>.a{fill:#123456;stroke:red}</style>\n']
    for i in range(paths):
        if i % 100 == 0:
            parts.append('  <g id="layer-0">\n' if i == 0 else '  </g>\n  <!-- next layer -->\n  <g id="layer">\n')
        x, y = rng.random() * 256, rng.random() * 256
        r = [rng.random() * 256 for _ in range(10)]
        parts.append(
            f'    <path class="a" data-index="{i}" stroke-width="{rng.random() / 100:.6f}" '
            f'd="M{x:.6f},{y:.6f} L{x:.6f},{y:.6f} L{x + r[0]:.6f},{y + r[1]:.6f} '
            f'C{x + r[2]:.6f} {y - r[3]:.6f} {x + r[4]:.6f} {y + r[5]:.6f} {x + r[6]:.6f} {y + r[7]:.6f} '
            f'A12.5 12.5 0 0 1 {x + r[8]:.6f} {y:.6f} h0 z"/>\n')
    parts.append("  </g>\n  <g>\n  </g>\n</svg>\n")
    return "".join(parts).encode("utf-8")


def best_seconds(run, repeat):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def svgo_command():
    local = os.path.join(os.getcwd(), "node_modules", ".bin", "svgo")
    if os.path.exists(local):
        return local
    return shutil.which("svgo")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--paths", type=int, default=50000)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    svg = generated_svg(args.paths)
    megabytes = len(svg) / 1e6
    print(f"input: {args.paths} paths, {megabytes:.2f} MB")

    seconds = best_seconds(lambda: _native._transform_svg(svg, minify=True, precision=3, clean_paths=True),
                           args.repeat)
    print(f"_transform_svg  minify, precision 3, clean_paths: {seconds * 1000:.1f} ms, "
          f"{megabytes / seconds:.1f} MB/s")

    svgo = svgo_command()
    if svgo is None:
        print("svgo: not installed, skipped")
        return
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "in.svg")
        target = os.path.join(tmp, "out.svg")
        with open(source, "wb") as f:
            f.write(svg)
        command = [svgo, "--precision", "3", "-i", source, "-o", target]
        seconds = best_seconds(lambda: subprocess.run(command, check=True, capture_output=True), args.repeat)
    print(f"svgo            precision 3 (process included):    {seconds * 1000:.1f} ms, "
          f"{megabytes / seconds:.1f} MB/s")


if __name__ == "__main__":
    main()
