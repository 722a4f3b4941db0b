#!/usr/bin/env python3
"""Edge crossings of generated DAGs against dot's, in one interleaved run.

Each graph has N nodes and 1.5 N distinct edges a -> a+k (k from 1 to 99, a and k drawn
from a fixed seed), written as DOT in the order drawn. Both drawings are scored by bench/graph_layout_scores.py
(crossing pairs of the drawn edge curves, page area); the times are wall-clock per graph.

    python3 bench/dot_crossings.py [--sizes 100,1000] [--seeds 1,2,3] [--dot-timeout S]
"""

import argparse
import json
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "python"))
sys.path.insert(0, str(ROOT / "bench"))
from lanternquill import _native  # noqa: E402
from graph_layout_scores import score_dot, score_ours  # noqa: E402


def dag(nodes, seed):
    rng = random.Random(seed)
    edges = {}
    while len(edges) < nodes * 3 // 2:
        a = rng.randrange(nodes - 1)
        b = a + rng.randint(1, min(99, nodes - 1 - a))
        edges[(a, b)] = None
    # In the order drawn, so that the nodes first appear in no particular order.
    lines = ["digraph G {"] + [f"  n{a} -> n{b};" for a, b in edges] + ["}"]
    return "\n".join(lines) + "\n"


def ours(path, out):
    shutil.rmtree(out, ignore_errors=True)
    start = time.perf_counter()
    report = json.loads(_native._convert_json(str(path), str(out)))
    elapsed = time.perf_counter() - start
    return elapsed, (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")


def dot(path, timeout):
    start = time.perf_counter()
    run = subprocess.run(["dot", "-Tsvg", str(path)], capture_output=True, timeout=timeout, check=True)
    return time.perf_counter() - start, run.stdout.decode("utf-8", "replace")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default="100,1000")
    parser.add_argument("--seeds", default="1,2,3")
    parser.add_argument("--dot-timeout", type=float, default=600)
    args = parser.parse_args()
    if shutil.which("dot") is None:
        sys.exit("dot is not installed (Debian graphviz)")
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp)
        for size in [int(s) for s in args.sizes.split(",") if s]:
            for seed in [int(s) for s in args.seeds.split(",") if s]:
                path = work / f"dag-{size}-{seed}.gv"
                path.write_text(dag(size, seed), encoding="utf-8")
                our_time, our_svg = ours(path, work / "out")
                dot_time, dot_svg = dot(path, args.dot_timeout)
                mine, theirs = score_ours(our_svg), score_dot(dot_svg)
                ratio = mine["crossings"] / theirs["crossings"] if theirs["crossings"] else float("nan")
                print(f"{size:5d} nodes seed {seed}: crossings ours {mine['crossings']:6d} dot {theirs['crossings']:6d} "
                      f"({ratio:.2f}x); area {mine['area'] / theirs['area']:.2f}x; "
                      f"time ours {our_time:.2f} s dot {dot_time:.2f} s", flush=True)


if __name__ == "__main__":
    main()
