"""Real API and configuration files (bench/fetch_config.sh) through our converters and their
peers in one run: files tried, failures by message, whole-word recall of the peer's keys and
values in reading order, counts of operations, types and fields against the peer's, and our
time against the peer's parse.

    /usr/bin/python3 bench/config_bench.py [--limit N]

Needs the module on PYTHONPATH and the peers yq, jq, python3-yaml, protoc and node-graphql."""

import argparse
import collections
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import tomllib
import xml.etree.ElementTree as ET

import yaml

from lanternquill import _native

FILES = pathlib.Path.home() / ".cache/lanternquill-bench/config/files"
SVG = "{http://www.w3.org/2000/svg}"
WORD = re.compile(r"[A-Za-z0-9_]{3,}")


def ours(path, scratch):
    out = scratch / "out"
    start = time.perf_counter()
    try:
        report = json.loads(_native._convert_json(str(path), str(out)))
    except Exception as e:  # noqa: BLE001 - the message is the figure
        return None, time.perf_counter() - start, re.sub(r"\d+", "N", str(e))[:110]
    elapsed = time.perf_counter() - start
    texts, cells = [], []
    for page in report["pages"]:
        root = ET.fromstring((out / page["svg"]).read_text(encoding="utf-8"))
        for t in root.iter(SVG + "text"):
            text = "".join(t.itertext()).strip()
            texts.append(text)
            if t.get("data-semantic-role") == "table-cell":
                cells.append(text)
    shutil.rmtree(out, ignore_errors=True)
    return {"report": report, "texts": texts, "cells": cells}, elapsed, None


def peer_time(fn):
    start = time.perf_counter()
    try:
        value = fn()
    except Exception as e:  # noqa: BLE001
        return None, time.perf_counter() - start, str(e)[:80]
    return value, time.perf_counter() - start, None


def leaves(value):
    """Keys and scalar values of a loaded document in reading order."""
    stack = [value]
    while stack:
        v = stack.pop()
        if isinstance(v, dict):
            items = list(v.items())
            for k, child in reversed(items):
                stack.append(child)
                stack.append(("key", k))
        elif isinstance(v, list):
            stack.extend(reversed(v))
        elif isinstance(v, tuple) and len(v) == 2 and v[0] == "key":
            yield str(v[1])
        elif v is not None:
            yield str(v)


def recall(peer_words, our_words):
    """Share of the peer's words found in our words in the same order (greedy)."""
    if not peer_words:
        return None
    positions = collections.defaultdict(list)
    for i, w in enumerate(our_words):
        positions[w].append(i)
    import bisect
    at, found = -1, 0
    for w in peer_words:
        lst = positions.get(w)
        if not lst:
            continue
        j = bisect.bisect_right(lst, at)
        if j < len(lst):
            at = lst[j]
            found += 1
    return found / len(peer_words)


def words(texts):
    return [w for t in texts for w in WORD.findall(t.lower())]


def run_format(name, paths, peer, scratch, counts=None):
    stats = {"detected": collections.Counter(), "files": 0, "ok": 0, "failures": collections.Counter(), "recall": [], "ours_s": 0.0, "peer_s": 0.0,
             "pages": 0, "worst": [], "counts": []}
    for path in paths:
        stats["files"] += 1
        result, t_ours, err = ours(path, scratch)
        value, t_peer, peer_err = peer_time(lambda: peer(path))
        stats["ours_s"] += t_ours
        stats["peer_s"] += t_peer
        if err:
            stats["failures"][err] += 1
            continue
        stats["ok"] += 1
        stats["pages"] += len(result["report"]["pages"])
        detected = result["report"]["source_format"]
        stats["detected"][detected] += 1
        # Recall is a figure of this format's reader: files that detection sent elsewhere
        # (an OpenAPI description among the YAML files) are left out of it.
        if value is not None and not peer_err and detected == FORMAT_OF.get(name, name):
            peer_words = [w for leaf in leaves(value) for w in WORD.findall(leaf.lower())] if not isinstance(value, int) else []
            our_words = words(result["texts"])
            r = recall(peer_words, our_words)
            if peer_words:
                have = set(our_words)
                stats.setdefault("bag", []).append(sum(1 for w in peer_words if w in have) / len(peer_words))
            if r is not None:
                stats["recall"].append(r)
                stats["worst"].append((r, path.name))
            # Counts compare like with like: only files that detection sent to this reader.
            if counts and result["report"]["source_format"] == counts.format:
                stats["counts"].append((path.name, counts(result), value if isinstance(value, int) else counts.peer(value)))
    stats["worst"].sort()
    return stats


def yaml_peer(path):
    return list(yaml.load_all(path.read_text(encoding="utf-8"), Loader=yaml.CSafeLoader))


def toml_peer(path):
    return tomllib.loads(path.read_text(encoding="utf-8"))


def json_peer(path):
    return json.loads(path.read_text(encoding="utf-8"))


def openapi_peer(path):
    text = path.read_text(encoding="utf-8")
    doc = yaml.load(text, Loader=yaml.CSafeLoader) if path.suffix != ".json" else json.loads(text)
    return doc


class Count:
    def __init__(self, fmt, ours_fn, peer_fn):
        self.format, self.ours, self.peer = fmt, ours_fn, peer_fn

    def __call__(self, result):
        return self.ours(result)


FORMAT_OF = {"protobuf": "protobuf"}

METHODS = {"get", "put", "post", "delete", "options", "head", "patch", "trace"}


def openapi_ops(doc):
    if not isinstance(doc, dict) or not isinstance(doc.get("paths"), dict):
        return 0
    return sum(1 for item in doc["paths"].values() if isinstance(item, dict) for k in item if k in METHODS)


def our_rows(result, columns, first_header):
    cells = result["cells"]
    return len(cells) // columns


def graphql_peer(path):
    code = ("const g=require('graphql');const s=g.buildSchema(require('fs').readFileSync(process.argv[1],'utf8'),{assumeValidSDL:true});"
            "console.log(Object.keys(s.getTypeMap()).filter(k=>!k.startsWith('__')).length)")
    env = {"PATH": "/usr/bin:/bin", "NODE_PATH": "/usr/share/nodejs"}
    return int(subprocess.run(["node", "-e", code, str(path)], capture_output=True, text=True, check=True,
                              env=env).stdout)


def proto_peer(path, scratch):
    fds = scratch / "fds.pb"
    include = path.parent
    subprocess.run(["protoc", f"-I{include}", "-I/usr/include", f"--descriptor_set_out={fds}", path.name],
                   cwd=include, check=True, capture_output=True)
    decoded = subprocess.run(["protoc", "--decode=google.protobuf.FileDescriptorSet", "google/protobuf/descriptor.proto"],
                             stdin=open(fds, "rb"), capture_output=True, text=True, check=True, cwd="/usr/include").stdout
    return sum(1 for line in decoded.splitlines() if line.startswith("    field {"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--limit", type=int, default=0)
    args = parser.parse_args()
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="config-bench-"))

    def files(sub, pattern="*"):
        found = sorted(p for p in (FILES / sub).glob(pattern) if p.is_file())
        return found[: args.limit] if args.limit else found

    plan = [
        ("yaml", files("yaml"), yaml_peer, None),
        ("toml", files("toml"), toml_peer, None),
        ("openapi", [p for p in files("openapi") if p.suffix in (".yaml", ".yml", ".json")], openapi_peer,
         Count("openapi", lambda r: our_rows(r, 4, "Responses"), openapi_ops)),
        ("jsonschema", files("jsonschema"), json_peer, None),
        ("graphql", files("graphql"), graphql_peer,
         Count("graphql", lambda r: int(next(t for t in r["texts"] if t.startswith("Definitions: ")).split()[1]), lambda v: v)),
        ("protobuf", files("proto"), lambda p: proto_peer(p, scratch),
         Count("protobuf", lambda r: sum(1 for c in r["cells"][1::5] if c == "field" or (c.endswith("\u2026") and "field".startswith(c[:-1]))),
               lambda v: v)),
    ]
    for name, paths, peer, counts in plan:
        s = run_format(name, paths, peer, scratch, counts)
        rec = s["recall"]
        print(f"== {name}: {s['ok']}/{s['files']} converted, {s['pages']} pages, ours {s['ours_s']:.2f}s, "
              f"peer {s['peer_s']:.2f}s, pages/s {s['pages'] / s['ours_s'] if s['ours_s'] else 0:.1f}, "
              f"ours/peer time {s['ours_s'] / s['peer_s'] if s['peer_s'] else 0:.2f}")
        if rec:
            bag = s.get("bag", [])
            print(f"   word recall in reading order mean {sum(rec) / len(rec):.3f} min {min(rec):.3f}; "
                  f"in any order mean {sum(bag) / len(bag):.3f}; worst in order: "
                  + ", ".join(f"{n} {r:.2f}" for r, n in s["worst"][:4]))
        print("   detected as: " + ", ".join(f"{k} {v}" for k, v in s["detected"].most_common()))
        for msg, n in s["failures"].most_common(6):
            print(f"   fail x{n}: {msg}")
        if s["counts"]:
            ours_total = sum(c[1] for c in s["counts"])
            peer_total = sum(c[2] for c in s["counts"])
            differing = [c for c in s["counts"] if c[1] != c[2]]
            print(f"   counts ours {ours_total} peer {peer_total}; {len(differing)} files differ: "
                  + ", ".join(f"{n} {a}/{b}" for n, a, b in differing[:5]))
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
