#!/usr/bin/env python3
"""Graph diagrams against Graphviz's dot, on the same inputs in one run.

Inputs: the example graphs of Debian's graphviz-doc and the Mermaid examples of npm
@mermaid-js/examples, fetched by bench/fetch_graph.sh into
~/.cache/lanternquill-bench/graph/, and generated DOT graphs of 1,000 and 10,000 nodes.

For every input the bench converts it with lanternquill (in process) and, for DOT inputs,
with `dot -Tsvg` (a subprocess, as it is used), and prints per set: files, failures by
message, diagrams per second of each and their ratio (ours / dot's), the fidelity
checks on our pages (overlapping node boxes, edges that pass through a node box that is
not one of their ends, the share of the words of dot's texts that our page keeps) and the
layout scores of bench/graph_layout_scores.py for both: edge crossings, page area and
aspect, node labels wider than their outline, edges through unrelated nodes. The files
with the most crossings against dot's are listed per set. Each DOT page is also checked to
draw dot's graph: its node and edge counts against those of `dot -Tjson`
(bench/graph_counts.py), the files that differ listed with both counts.
The debtree/ set holds dependency graphs written by Debian's debtree (record nodes of
alternatives, edges to their fields as quoted ports), made by bench/fetch_graph.sh.
Peak memory of one conversion of each generated graph is measured in a child process for
both (`ru_maxrss`).

    python3 bench/graph_bench.py [--cache DIR] [--sizes 1000,10000] [--dot-timeout S] [--save F]
"""

import argparse
import collections
import json
import os
import pathlib
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "python"))
from lanternquill import _native  # noqa: E402

sys.path.insert(0, str(ROOT / "bench"))
from graph_layout_scores import path_points, score_dot, score_ours  # noqa: E402
import graph_counts  # noqa: E402

SVG = "{http://www.w3.org/2000/svg}"
NUMBER = re.compile(r"-?\d+(?:\.\d+)?")


def generated_graph(nodes, seed):
    """A connected directed graph: each node after the first gets one parent among the
    earlier nodes, and half of the nodes one more edge, forward or back."""
    rng = random.Random(seed)
    lines = ["digraph G {"]
    for i in range(1, nodes):
        lines.append(f"  n{rng.randrange(max(0, i - 50), i)} -> n{i};")
        if rng.random() < 0.5:
            lines.append(f"  n{i} -> n{rng.randrange(nodes)} [label=\"e{i}\"];")
    lines.append("}")
    return "\n".join(lines) + "\n"


def ours(path, out_dir):
    shutil.rmtree(out_dir, ignore_errors=True)
    start = time.perf_counter()
    try:
        report = json.loads(_native._convert_json(str(path), str(out_dir)))
    except (ValueError, OSError, RuntimeError) as error:
        return time.perf_counter() - start, None, str(error)
    elapsed = time.perf_counter() - start
    svg = (out_dir / report["pages"][0]["svg"]).read_text(encoding="utf-8")
    return elapsed, svg, None


def dot(path, timeout):
    start = time.perf_counter()
    try:
        run = subprocess.run(["dot", "-Tsvg", str(path)], capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return timeout, None, f"timeout after {timeout} s"
    elapsed = time.perf_counter() - start
    if run.returncode != 0 or not run.stdout:
        message = run.stderr.decode("utf-8", "replace").strip().splitlines()
        return elapsed, None, (message[0] if message else f"exit {run.returncode}")
    return elapsed, run.stdout.decode("utf-8", "replace"), None


def peak_memory_kib(argv):
    """Peak resident size of one child process, in KiB."""
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    return usage.ru_maxrss


def boxes_and_edges(svg):
    """Node boxes (bounding boxes of the outlines) and edges (sampled curves) of our page."""
    root = ET.fromstring(svg.encode("utf-8"))
    boxes, edges = [], []
    for p in root.iter(SVG + "path"):
        d = p.get("d") or ""
        if p.get("stroke") == "#2563eb":
            values = [float(v) for v in NUMBER.findall(d)]
            xs, ys = values[0::2], values[1::2]
            boxes.append((min(xs), min(ys), max(xs), max(ys)))
        elif p.get("stroke") == "#4b5563" and d.startswith("M "):
            edges.append(d)
    return boxes, edges


def curve_points(d, steps=24):
    """Points along path data made of M, L and C commands (absolute)."""
    return path_points(d, steps, steps)


def layout_faults(svg):
    """(overlapping box pairs, edges through a box other than their ends)."""
    boxes, edges = boxes_and_edges(svg)
    unique = sorted(set(boxes))
    overlaps = 0
    # Boxes sit on rows; compare neighbours in a row sweep.
    by_row = collections.defaultdict(list)
    for b in unique:
        by_row[round(b[1])].append(b)
    for row in by_row.values():
        row.sort()
        for a, b in zip(row, row[1:]):
            if b[0] < a[2] - 0.5:
                overlaps += 1
    rows = sorted(by_row)
    through = 0
    for d in edges:
        points = curve_points(d)
        start, end = points[0], (points[-1][0], points[-1][1] + 4)
        hit = False
        for x, y in points[1:-1]:
            for top in rows:
                if not (top + 1 < y < top + 45):
                    continue
                for b in by_row[top]:
                    if b[0] + 1 < x < b[2] - 1:
                        is_end = (abs(b[3] - start[1]) < 0.6 and abs((b[0] + b[2]) / 2 - start[0]) < 0.6) or \
                                 (abs(b[1] - end[1]) < 0.6 and abs((b[0] + b[2]) / 2 - end[0]) < 0.6)
                        if not is_end:
                            hit = True
                            break
                if hit:
                    break
            if hit:
                break
        through += hit
    return overlaps, through, len(edges)


def words(svg):
    root = ET.fromstring(svg.encode("utf-8"))
    found = collections.Counter()
    for t in root.iter(SVG + "text"):
        text = "".join(t.itertext())
        found.update(w for w in re.split(r"\s+", text) if w)
    return found


def text_score(ours_svg, dot_svg):
    theirs = words(dot_svg)
    if not theirs:
        return None
    mine = words(ours_svg)
    kept = sum(min(n, mine[w]) for w, n in theirs.items())
    return kept / sum(theirs.values())


def run_set(name, files, args, work, with_dot):
    stats = collections.Counter()
    failures = collections.Counter()
    dot_failures = collections.Counter()
    our_time = dot_time = all_our_time = 0.0
    timed_pairs = 0
    scores = []
    layout = collections.Counter()
    worst = []
    aspects = []
    other_graph = []
    for path in files:
        elapsed, svg, error = ours(path, work / "out")
        if error:
            failures[error[:100]] += 1
            continue
        stats["ok"] += 1
        stats["svg bytes"] += len(svg.encode("utf-8"))
        all_our_time += elapsed
        sequence = 'data-source-format="sequence_diagram"' in svg[:400]
        overlaps, through, edge_count = (0, 0, 0) if sequence else layout_faults(svg)
        stats["overlapping boxes"] += overlaps
        stats["edges through boxes"] += through
        stats["edges"] += edge_count
        stats["files with overlaps"] += overlaps > 0
        stats["files with edges through boxes"] += through > 0
        mine = None if sequence else score_ours(svg)
        if mine:
            layout["ours_label_overflow"] += mine["label_overflow"]
            layout["ours_labels"] += mine["labels"]
            layout["ours_edges_through_nodes"] += mine["edges_through_nodes"]
            aspects.append((mine["aspect"], mine["width"], mine["height"], path.name))
        if not with_dot:
            our_time += elapsed
            continue
        dot_elapsed, dot_svg, dot_error = dot(path, args.dot_timeout)
        if dot_error:
            dot_failures[dot_error[:100]] += 1
            continue
        our_time += elapsed
        dot_time += dot_elapsed
        timed_pairs += 1
        counts = graph_counts.dot(path, args.dot_timeout)
        if counts is not None:
            stats["counted"] += 1
            drawn = graph_counts.ours(svg)
            if drawn == counts:
                stats["same graph"] += 1
            else:
                other_graph.append(f"{path.name} nodes/edges {drawn[0]}/{drawn[1]} vs {counts[0]}/{counts[1]}")
        theirs = score_dot(dot_svg)
        if mine:
            layout["pairs"] += 1
            layout["ours_area"] += mine["area"]
            layout["dot_area"] += theirs["area"]
            layout["dot_label_overflow"] += theirs["label_overflow"]
            layout["dot_labels"] += theirs["labels"]
            layout["dot_edges_through_nodes"] += theirs["edges_through_nodes"]
            layout["dot_worst_aspect_x100"] = max(layout["dot_worst_aspect_x100"], round(100 * theirs["aspect"]))
            if mine["crossings"] is not None and theirs["crossings"] is not None:
                layout["ours_crossings"] += mine["crossings"]
                layout["dot_crossings"] += theirs["crossings"]
                worst.append((mine["crossings"] - 1.5 * theirs["crossings"], path.name, mine["crossings"],
                              theirs["crossings"]))
        score = text_score(svg, dot_svg)
        if score is not None:
            scores.append(score)
    result = {
        "set": name, "files": len(files), "converted": stats["ok"],
        "failures": dict(failures), "dot_failures": dict(dot_failures),
        "overlapping_boxes": stats["overlapping boxes"], "files_with_overlaps": stats["files with overlaps"],
        "edges": stats["edges"], "edges_through_boxes": stats["edges through boxes"],
        "files_with_edges_through_boxes": stats["files with edges through boxes"],
        "counted": stats["counted"], "same_graph": stats["same graph"], "other_graph": other_graph[:8],
    }
    result["ours_seconds"] = all_our_time
    result["ours_svg_bytes"] = stats["svg bytes"]
    result["layout"] = dict(layout)
    aspects.sort(reverse=True)
    result["worst_aspects"] = [f"{n} {w:.0f}x{h:.0f} ({a:.1f})" for a, w, h, n in aspects[:3]]
    worst.sort(reverse=True)
    result["most_crossings"] = [f"{n} {a} vs {b}" for _, n, a, b in worst[:6]]
    if with_dot and timed_pairs:
        result["ours_per_second"] = timed_pairs / our_time if our_time else None
        result["dot_per_second"] = timed_pairs / dot_time if dot_time else None
        result["speed_ratio"] = dot_time / our_time if our_time else None
        result["text_score"] = sum(scores) / len(scores) if scores else None
    elif stats["ok"]:
        result["ours_per_second"] = stats["ok"] / our_time if our_time else None
    return result


def print_result(r):
    print(f"== {r['set']}: {r['converted']}/{r['files']} converted")
    for message, n in sorted(r["failures"].items()):
        print(f"   ours failed {n}x: {message}")
    for message, n in sorted(r["dot_failures"].items()):
        print(f"   dot failed {n}x: {message}")
    print(f"   overlapping boxes {r['overlapping_boxes']} (in {r['files_with_overlaps']} files); "
          f"edges through boxes {r['edges_through_boxes']} of {r['edges']} (in {r['files_with_edges_through_boxes']} files)")
    print(f"   our SVG: {r.get('ours_svg_bytes', 0) / 1e6:.1f} MB in all")
    if r.get("counted"):
        print(f"   dot's graph (node and edge counts of dot -Tjson): {r['same_graph']}/{r['counted']}")
        for line in r["other_graph"]:
            print(f"     other graph: {line}")
    if "speed_ratio" in r:
        print(f"   diagrams/s: ours {r['ours_per_second']:.1f}, dot {r['dot_per_second']:.1f}; "
              f"speed ratio (dot time / our time) {r['speed_ratio']:.1f}x; text kept {100 * (r['text_score'] or 0):.1f}%")
    elif r.get("ours_per_second"):
        print(f"   diagrams/s: ours {r['ours_per_second']:.1f}")
    else:
        print(f"   ours {r['ours_seconds']:.3f} s in all; dot gave no page to compare")
    lay = r.get("layout", {})
    if lay.get("pairs"):
        ratio = lay["ours_crossings"] / lay["dot_crossings"] if lay.get("dot_crossings") else float("nan")
        print(f"   crossings: ours {lay.get('ours_crossings', 0)}, dot {lay.get('dot_crossings', 0)} ({ratio:.2f}x); "
              f"page area ours/dot {lay['ours_area'] / max(lay['dot_area'], 1):.2f}; "
              f"dot's worst aspect {lay.get('dot_worst_aspect_x100', 0) / 100:.1f}")
        print(f"   label overflow: ours {lay.get('ours_label_overflow', 0)} of {lay.get('ours_labels', 0)}, "
              f"dot {lay.get('dot_label_overflow', 0)} of {lay.get('dot_labels', 0)}; edges through unrelated "
              f"nodes: ours {lay.get('ours_edges_through_nodes', 0)}, dot {lay.get('dot_edges_through_nodes', 0)}")
        if r.get("most_crossings"):
            print("   most crossings against dot's: " + "; ".join(r["most_crossings"]))
    elif lay.get("ours_labels") is not None:
        print(f"   label overflow: ours {lay.get('ours_label_overflow', 0)} of {lay.get('ours_labels', 0)}; "
              f"edges through unrelated nodes: ours {lay.get('ours_edges_through_nodes', 0)}")
    if r.get("worst_aspects"):
        print("   widest aspects (ours): " + "; ".join(r["worst_aspects"]))
    for key in ("ours_peak_kib", "dot_peak_kib"):
        if key in r:
            print(f"   {key}: {r[key]}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cache", default=str(pathlib.Path.home() / ".cache/lanternquill-bench/graph"))
    parser.add_argument("--sizes", default="1000,10000")
    parser.add_argument("--dot-timeout", type=float, default=300)
    parser.add_argument("--save")
    args = parser.parse_args()
    cache = pathlib.Path(args.cache)
    if shutil.which("dot") is None:
        sys.exit("dot is not installed (Debian graphviz)")
    results = []
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp)
        graphviz = sorted((cache / "graphviz").glob("*")) if (cache / "graphviz").is_dir() else []
        mermaid = sorted((cache / "mermaid").glob("*.mmd")) if (cache / "mermaid").is_dir() else []
        debtree = sorted((cache / "debtree").glob("*.dot")) if (cache / "debtree").is_dir() else []
        packages = sorted((cache / "packages").glob("*")) if (cache / "packages").is_dir() else []
        if not graphviz and not mermaid:
            print("no fetched files: run bench/fetch_graph.sh first; only generated graphs are measured")
        if graphviz:
            results.append(run_set("graphviz-doc examples", graphviz, args, work, True))
        if packages:
            results.append(run_set("other Debian packages' DOT files", packages, args, work, True))
        if debtree:
            results.append(run_set("debtree dependency graphs", debtree, args, work, True))
        if mermaid:
            results.append(run_set("mermaid examples (no peer run: mermaid-cli needs a browser)", mermaid, args,
                                   work, False))
        for size in [int(s) for s in args.sizes.split(",") if s]:
            path = work / f"generated-{size}.gv"
            path.write_text(generated_graph(size, size), encoding="utf-8")
            r = run_set(f"generated graph of {size} nodes", [path], args, work, True)
            runner = ("import sys, json; sys.path.insert(0, sys.argv[1]); from lanternquill import _native; "
                      "_native._convert_json(sys.argv[2], sys.argv[3])")
            out = work / f"mem-{size}"
            r["ours_peak_kib"] = peak_memory_kib([sys.executable, "-c", runner, str(ROOT / "python"), str(path), str(out)])
            r["dot_peak_kib"] = peak_memory_kib(["timeout", str(args.dot_timeout), "dot", "-Tsvg", "-o",
                                                 os.devnull, str(path)])
            results.append(r)
    for r in results:
        print_result(r)
    if args.save:
        pathlib.Path(args.save).write_text(json.dumps(results, indent=2) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
