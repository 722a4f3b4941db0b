"""Graph exchange files (GraphML, GEXF, XGMML, bracketed graph text) side by side with a
peer: networkx reads the file and graphviz's dot lays it out and draws it as SVG.

Run bench/fetch_graphx.sh first. For every file under ~/.cache/lanternquill-bench/graphx/
(geographic GML excepted) it reports:
  - our result (nodes and edges drawn, notices) or our error message;
  - fidelity: whether the node and edge counts agree with the peer's, and for the formats
    with a label attribute (GML, GEXF) the share of the peer's node labels (its `label`,
    else the node id) that our page draws. GraphML has no label attribute: our page takes
    the first data text, the peer its own conventions, so no label score is given;
  - speed: our conversion time over the peer's read + dot render time (median of runs).

    PYTHONPATH=python python3 bench/graphx_bench.py [--runs 3] [--dot-limit 1000]

dot is skipped for graphs over --dot-limit nodes plus edges (it takes minutes on the large
ones); those rows
compare against the networkx read alone and are marked "read only"."""

import argparse
import collections
import json
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

import networkx as nx

from lanternquill import _native

ROOT = pathlib.Path.home() / ".cache/lanternquill-bench/graphx"
SVG = "{http://www.w3.org/2000/svg}"
SUFFIXES = {".graphml", ".gexf", ".xgmml", ".gml"}


def ours(path):
    out = pathlib.Path(tempfile.mkdtemp()) / "o"
    start = time.perf_counter()
    report = json.loads(_native._convert_json(str(path), str(out)))
    elapsed = time.perf_counter() - start
    root = ET.parse(out / report["pages"][0]["svg"]).getroot()
    labels, curves = [], 0
    for element in root.iter():
        if element.tag == SVG + "text":
            spans = list(element.iter(SVG + "tspan"))
            if any(s.get("font-size") == "13" for s in spans):
                labels.append("".join(s.text or "" for s in spans))
        elif element.tag == SVG + "path" and element.get("stroke") == "#4b5563":
            curves += 1
    return elapsed, labels, curves, report["warnings"]


def peer_read(path):
    suffix = path.suffix.lower()
    if suffix == ".graphml":
        return nx.read_graphml(path)
    if suffix == ".gexf":
        return nx.read_gexf(path)
    if suffix == ".gml":
        try:
            return nx.read_gml(path, label="id")
        except nx.NetworkXError as error:
            if "is duplicated" not in str(error):
                raise
            # Repeated edges: read the file again as a multigraph.
            text = path.read_text(encoding="utf-8")
            head, _, body = text.partition("graph")
            body = body.replace("[", "[\n  multigraph 1", 1)
            return nx.parse_gml(head + "graph" + body, label="id")
    raise ValueError(f"no peer reader for {suffix}")


def peer_labels(graph):
    return [str(data.get("label", node)) for node, data in graph.nodes(data=True)]


def peer(path, dot_limit):
    start = time.perf_counter()
    graph = peer_read(path)
    read_time = time.perf_counter() - start
    if graph.number_of_nodes() + graph.number_of_edges() > dot_limit:
        return read_time, graph, False
    start = time.perf_counter()
    lines = ["digraph G {" if graph.is_directed() else "graph G {"]
    ids = {node: f"n{i}" for i, node in enumerate(graph.nodes)}
    for node, label in zip(graph.nodes, peer_labels(graph)):
        lines.append(f'{ids[node]} [label={json.dumps(label)}];')
    arrow = "->" if graph.is_directed() else "--"
    lines.extend(f"{ids[a]} {arrow} {ids[b]};" for a, b in graph.edges())
    lines.append("}")
    subprocess.run(["dot", "-Tsvg"], input="\n".join(lines).encode(), stdout=subprocess.DEVNULL, check=True)
    return read_time + time.perf_counter() - start, graph, True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--dot-limit", type=int, default=1000)
    args = parser.parse_args()
    files = sorted(p for p in ROOT.rglob("*") if p.is_file() and p.suffix.lower() in SUFFIXES
                   and "python3-stetl" not in p.parts)
    if not files:
        sys.exit("no files: run bench/fetch_graphx.sh")
    failures = collections.Counter()
    ratios, scores = [], []
    counted = agree = 0
    for path in files:
        name = str(path.relative_to(ROOT))
        try:
            runs = [ours(path) for _ in range(args.runs)]
        except Exception as error:  # noqa: BLE001 - the message is the figure
            failures[str(error)] += 1
            print(f"FAIL {name}: {error}")
            continue
        our_time = statistics.median(r[0] for r in runs)
        _, labels, curves, notices = runs[0]
        try:
            peer_runs = [peer(path, args.dot_limit) for _ in range(args.runs)]
        except Exception as error:  # noqa: BLE001
            print(f"ok   {name}: {len(labels)} nodes, {curves} edges; peer failed: {str(error)[:80]}")
            continue
        peer_time = statistics.median(r[0] for r in peer_runs)
        graph, rendered = peer_runs[0][1], peer_runs[0][2]
        labelled = path.suffix.lower() in {".gml", ".gexf"}
        wanted = collections.Counter(peer_labels(graph))
        got = collections.Counter(labels)
        score = sum((wanted & got).values()) / max(1, sum(wanted.values()))
        if labelled:
            scores.append(score)
        counted += 1
        ratio = our_time / peer_time if peer_time > 0 else float("nan")
        if rendered:
            ratios.append(ratio)
        same = (len(labels) == graph.number_of_nodes(), curves == graph.number_of_edges())
        agree += all(same)
        label_text = f"labels {score:.2f}" if labelled else "labels -"
        print(f"ok   {name}: nodes {len(labels)}/{graph.number_of_nodes()} edges {curves}/{graph.number_of_edges()} "
              f"{label_text} counts {'same' if all(same) else 'differ'} speed x{ratio:.3f}"
              f"{'' if rendered else ' (read only)'} notices {len(notices)}")
    print()
    print(f"files {len(files)}, failures {sum(failures.values())}")
    for message, count in failures.most_common():
        print(f"  {count} x {message}")
    print(f"node and edge counts agree with the peer: {agree} of {counted} files the peer read")
    if scores:
        print(f"label fidelity (GML, GEXF): mean {statistics.mean(scores):.3f}, min {min(scores):.3f}")
    if ratios:
        print(f"speed ratio (ours / networkx + dot), median {statistics.median(ratios):.3f}")


if __name__ == "__main__":
    main()
