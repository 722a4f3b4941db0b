"""The API, schema and XML vocabulary fidelity bench over the files of
bench/fetch_api_fidelity.sh: what the pages show against what a peer counts in the same file.

- OpenAPI and Swagger: the files detected as OpenAPI, and operations (endpoint cells) and
  the Components line against a Python count over the parsed document, for JSON and YAML, and each JSON document against its
  flow-style YAML twin (same operation count, and the YAML time over the JSON time).
- Kubernetes: the label and annotation counts of a YAML manifest against its JSON twin.
- XSLT: templates against xmllint's count of template elements in the XSLT namespace.
- CML: molecules read from the files Open Babel writes.

    PYTHONPATH=python /usr/bin/python3 bench/api_fidelity_bench.py [--worst 5]

Needs python3-yaml and libxml2-utils (xmllint). Files that fail are listed by message."""

import argparse
import collections
import json
import pathlib
import re
import shutil
import subprocess
import tempfile
import time
import xml.etree.ElementTree as ET

import yaml

from lanternquill import _native

FILES = pathlib.Path.home() / ".cache/lanternquill-bench/api_fidelity/files"
SVG = "{http://www.w3.org/2000/svg}"
METHODS = ["get", "put", "post", "delete", "options", "head", "patch", "trace", "connect"]
ENDPOINT = re.compile(r"^(GET|PUT|POST|DELETE|OPTIONS|HEAD|PATCH|TRACE|CONNECT)( |$)")
XSL = "http://www.w3.org/1999/XSL/Transform"


def convert(path, scratch):
    out = scratch / "out"
    start = time.perf_counter()
    try:
        report = json.loads(_native._convert_json(str(path), str(out)))
    except Exception as e:  # noqa: BLE001 - the message is the figure
        shutil.rmtree(out, ignore_errors=True)
        return None, time.perf_counter() - start, re.sub(r"\d+", "N", str(e))[:100]
    elapsed = time.perf_counter() - start
    texts, cells = [], []
    for page in report["pages"]:
        root = ET.fromstring((out / page["svg"]).read_text(encoding="utf-8"))
        for t in root.iter(SVG + "text"):
            text = "".join(t.itertext()).strip()
            texts.append(text)
            if t.get("data-semantic-role") == "table-cell":
                cells.append((float(t.get("x", "0")), text))
    shutil.rmtree(out, ignore_errors=True)
    return {"report": report, "texts": texts, "cells": cells}, elapsed, None


def shown_operations(page):
    if not page["cells"]:
        return 0
    first = min(x for x, _ in page["cells"])
    return sum(1 for x, t in page["cells"] if x == first and ENDPOINT.match(t))


def shown_components(page):
    for t in page["texts"]:
        m = re.match(r"Components: (\d+) schema\(s\), (\d+) security scheme\(s\)", t)
        if m:
            return int(m.group(1)), int(m.group(2))
    return None


def counted_openapi(doc):
    ops = 0
    paths = doc.get("paths")
    if isinstance(paths, dict):
        for item in paths.values():
            if isinstance(item, dict):
                ops += sum(1 for m in METHODS if isinstance(item.get(m), dict))
    comps = doc.get("components") if isinstance(doc.get("components"), dict) else None
    if comps is not None:
        schemas, schemes = comps.get("schemas"), comps.get("securitySchemes")
    elif isinstance(doc.get("swagger"), str) and not isinstance(doc.get("openapi"), str):
        schemas, schemes = doc.get("definitions"), doc.get("securityDefinitions")
    else:
        schemas, schemes = None, None
    size = lambda v: len(v) if isinstance(v, dict) else 0  # noqa: E731
    return ops, (size(schemas), size(schemes))


def load_doc(path):
    text = path.read_text(encoding="utf-8")
    try:
        return json.loads(text) if path.suffix == ".json" else yaml.load(text, Loader=yaml.CSafeLoader)
    except Exception:  # noqa: BLE001 - a file the peer cannot read is left out
        return None


def bench_openapi(scratch, worst, failures):
    rows = collections.Counter()
    bad = []
    for path in sorted((FILES / "openapi").iterdir()):
        doc = load_doc(path)
        if not isinstance(doc, dict) or not (isinstance(doc.get("openapi"), str) or isinstance(doc.get("swagger"), str)):
            continue
        kind = path.suffix[1:]
        rows[kind + " files"] += 1
        page, _, error = convert(path, scratch)
        if error:
            failures[error] += 1
            continue
        rows[kind + " detected as openapi"] += page["report"]["source_format"] == "openapi"
        ops, comps = counted_openapi(doc)
        got_ops = shown_operations(page)
        rows[kind + " operations equal"] += got_ops == ops
        rows[kind + " components equal"] += shown_components(page) == comps
        if got_ops != ops or shown_components(page) != comps:
            bad.append((abs(ops - got_ops), path.name, f"ops {got_ops}/{ops} components {shown_components(page)}/{comps}"))
    print("OpenAPI:", dict(rows))
    for _, name, what in sorted(bad, reverse=True)[:worst]:
        print("  worst:", name, what)
    # Flow-style YAML twins of the JSON documents.
    twins = collections.Counter()
    ratios = []
    for yml in sorted((FILES / "flow").glob("*.openapi.yaml")):
        js = yml.with_name(yml.name.replace(".yaml", ".json"))
        a, ta, ea = convert(js, scratch)
        b, tb, eb = convert(yml, scratch)
        if ea:
            continue
        twins["pairs"] += 1
        if eb:
            failures["flow twin: " + eb] += 1
            continue
        twins["same operations"] += shown_operations(a) == shown_operations(b)
        twins["same page text"] += a["texts"] == b["texts"]
        if js.stat().st_size >= 20000:
            ratios.append(tb / ta)
    print("Flow YAML twins:", dict(twins))
    if ratios:
        ratios.sort()
        print(f"  YAML/JSON time on twins of 20 KB and more: median {ratios[len(ratios) // 2]:.2f}x, "
              f"max {ratios[-1]:.2f}x over {len(ratios)}")


def k8s_counts(page):
    return [t for t in page["texts"] if t.startswith("spec:") or "labels:" in t or "annotations:" in t]


def bench_k8s(scratch, failures):
    same = total = 0
    for yml in sorted((FILES / "k8s").glob("*.k8s.yaml")):
        js = yml.with_name(yml.name.replace(".yaml", ".json"))
        a, _, ea = convert(yml, scratch)
        b, _, eb = convert(js, scratch)
        total += 1
        if ea or eb:
            failures["k8s: " + (ea or eb)] += 1
            print("  k8s", yml.name, "error", ea or eb)
            continue
        ok = " ".join(k8s_counts(a)) == " ".join(k8s_counts(b))
        same += ok
        if not ok:
            print("  k8s differs:", yml.name, k8s_counts(a), "json", k8s_counts(b))
    print(f"Kubernetes label/annotation counts equal to the JSON twin: {same}/{total}")


def bench_xslt(scratch, worst, failures):
    equal = total = 0
    bad = []
    for path in sorted((FILES / "xslt").iterdir()):
        peer = subprocess.run(["xmllint", "--xpath", f'count(//*[local-name()="template" and namespace-uri()="{XSL}"])',
                               str(path)], capture_output=True, text=True)
        if peer.returncode != 0:
            continue
        want = int(float(peer.stdout.strip()))
        page, _, error = convert(path, scratch)
        total += 1
        if error:
            failures["xslt: " + error] += 1
            continue
        got = next((int(m.group(1)) for t in page["texts"] for m in [re.search(r"templates=(\d+)", t)] if m), None)
        equal += got == want
        if got != want:
            bad.append((abs((got or 0) - want), path.name, f"{got} against {want}"))
    print(f"XSLT templates equal to xmllint: {equal}/{total}")
    for _, name, what in sorted(bad, reverse=True)[:worst]:
        print("  worst:", name, what)


def bench_cml(scratch, failures):
    read = total = 0
    for path in sorted((FILES / "cml").iterdir()):
        total += 1
        page, _, error = convert(path, scratch)
        if error:
            failures["cml: " + error] += 1
            continue
        read += any(t == "Molecule" for t in page["texts"])
    print(f"CML molecules read: {read}/{total}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--worst", type=int, default=5)
    args = parser.parse_args()
    failures = collections.Counter()
    with tempfile.TemporaryDirectory() as tmp:
        scratch = pathlib.Path(tmp)
        bench_openapi(scratch, args.worst, failures)
        bench_k8s(scratch, failures)
        bench_xslt(scratch, args.worst, failures)
        bench_cml(scratch, failures)
    print("Failures by message:")
    for message, n in failures.most_common():
        print(f"  {n:4d}  {message}")


if __name__ == "__main__":
    main()
