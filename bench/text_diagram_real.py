#!/usr/bin/env python3
"""Mermaid and PlantUML texts written elsewhere, converted one by one.

Inputs: the Mermaid examples fetched by bench/fetch_graph.sh (graph/mermaid/*.mmd) and the
PlantUML library files fetched by bench/fetch_plantuml.sh (plantuml/diagrams/*.puml, the
libraries' own example diagrams, and plantuml/library/*.puml, procedure and sprite files).
No peer converter for these languages is packaged, so the figures are ours alone: for each
set the files tried, the pages written, the failures by message, and, per Mermaid diagram
kind (the first word of the text after any front matter and comments), how many converted.
With --worst N the N pages with the most nodes per set are rasterised with rsvg-convert
into --png DIR for looking at.

    python3 bench/text_diagram_real.py [--cache DIR] [--worst N --png DIR]
"""

import argparse
import collections
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "python"))
from lanternquill import _native  # noqa: E402


def mermaid_kind(text):
    body = text
    if body.lstrip().startswith("---"):
        parts = body.lstrip().split("---", 2)
        body = parts[2] if len(parts) == 3 else ""
    for line in body.splitlines():
        line = line.strip()
        if not line or line.startswith("%%"):
            continue
        return re.match(r"[\w-]*", line).group(0) or line[:12]
    return "(empty)"


def convert(path, work):
    out = work / "out"
    shutil.rmtree(out, ignore_errors=True)
    try:
        report = json.loads(_native._convert_json(str(path), str(out)))
    except (ValueError, OSError, RuntimeError) as error:
        return None, str(error), []
    pages = [(out / p["svg"]) for p in report["pages"]]
    return report, None, pages


def run_set(name, files, work, kinds, worst, png):
    outcomes = collections.Counter()
    failures = collections.Counter()
    warnings = collections.Counter()
    per_kind = collections.defaultdict(collections.Counter)
    sizes = []
    for path in files:
        text = path.read_text(encoding="utf-8", errors="replace")
        kind = mermaid_kind(text) if kinds else None
        report, error, pages = convert(path, work)
        if error is not None:
            outcomes["failed"] += 1
            failures[re.sub(r"\d+", "N", error)[:110]] += 1
            if kind:
                per_kind[kind]["failed"] += 1
            continue
        outcomes["converted"] += 1
        for w in report.get("warnings", []):
            warnings[re.sub(r"\d+", "N", w)[:110]] += 1
        if kind:
            per_kind[kind]["converted"] += 1
        svg = pages[0].read_text(encoding="utf-8") if pages else ""
        drawn = re.search(r'data-source-format="([^"]*)"', svg)
        outcomes["drawn as " + (drawn.group(1) if drawn else "?")] += 1
        sizes.append((svg.count("<text"), path, pages[0] if pages else None))
        if worst and png and pages:
            keep = pathlib.Path(png) / f"{name}-{path.stem}.svg"
            shutil.copy(pages[0], keep)
    print(f"== {name}: {len(files)} files, {outcomes['converted']} converted, {outcomes['failed']} failed")
    for outcome, count in sorted(outcomes.items()):
        if outcome.startswith("drawn as "):
            print(f"   {count:5d} {outcome}")
    for message, count in failures.most_common():
        print(f"   {count:5d} x {message}")
    for message, count in warnings.most_common(8):
        print(f"   warning {count:5d} x {message}")
    if kinds:
        for kind, counter in sorted(per_kind.items()):
            print(f"   kind {kind:22s} converted {counter['converted']:3d} failed {counter['failed']:3d}")
    if worst and png:
        for count, path, page in sorted(sizes, key=lambda s: s[0], reverse=True)[:worst]:
            keep = pathlib.Path(png) / f"{name}-{path.stem}.svg"
            subprocess.run(["rsvg-convert", "-o", str(keep.with_suffix(".png")), str(keep)], check=False)
            print(f"   worst candidate: {path.name} ({count} texts) -> {keep.with_suffix('.png')}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cache", default=str(pathlib.Path.home() / ".cache/lanternquill-bench"))
    parser.add_argument("--worst", type=int, default=0)
    parser.add_argument("--png", default="")
    args = parser.parse_args()
    cache = pathlib.Path(args.cache)
    if args.png:
        pathlib.Path(args.png).mkdir(parents=True, exist_ok=True)
    sets = [("mermaid", sorted((cache / "graph/mermaid").glob("*.mmd")), True),
            ("plantuml-diagrams", sorted((cache / "plantuml/diagrams").glob("*.puml")), False),
            ("plantuml-library", sorted((cache / "plantuml/library").glob("*.puml")), False)]
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp)
        for name, files, kinds in sets:
            if not files:
                print(f"== {name}: no files (run the fetch scripts)")
                continue
            run_set(name, files, work, kinds, args.worst, args.png)


if __name__ == "__main__":
    main()
