"""Picks real PDF pages that paint shadings with sh, for the shading fidelity set.

Every PDF under the unpacked documentation packages whose objects name /ShadingType (read
through qpdf with streams uncompressed) is converted by us; pages whose SVG holds nodes
drawn by a shading (source id "page:N:shading:...") or whose warnings mention a shading
are cut out with qpdf as one-page files. Conversion failures are counted by message.

Run: PYTHONPATH=python python3 bench/pdf_shading_pages.py SRC_DIR OUT_DIR [--max-pages 90] [--per-file 4]
"""

import argparse
import collections
import glob
import json
import os
import re
import subprocess
import sys
import tempfile

from lanternquill import _native

SHADING_NODE = re.compile(rb'data-source-id="page:\d+:shading:')


def names_shadings(path):
    try:
        out = subprocess.run(["qpdf", "--stream-data=uncompress", "--object-streams=disable", path, "-"],
                             capture_output=True, timeout=120).stdout
    except subprocess.TimeoutExpired:
        return False
    return b"/ShadingType" in out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("src")
    ap.add_argument("out")
    ap.add_argument("--max-pages", type=int, default=90)
    ap.add_argument("--per-file", type=int, default=4)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    files = sorted(f for f in glob.glob(os.path.join(args.src, "**", "*.pdf"), recursive=True)
                   if os.path.getsize(f) <= 16 << 20 and not os.path.islink(f))
    failures = collections.Counter()
    taken = tried = 0
    seen = set()
    for path in files:
        if taken >= args.max_pages:
            break
        base = os.path.basename(path)
        if base in seen or not names_shadings(path):
            continue
        seen.add(base)
        tried += 1
        with tempfile.TemporaryDirectory() as tmp:
            try:
                report = json.loads(_native._convert_json(path, tmp))
            except Exception as e:  # noqa: BLE001 - the message is the figure
                failures[str(e)[:120]] += 1
                continue
            picked = []
            for page in report["pages"]:
                svg = open(os.path.join(tmp, page["svg"]), "rb").read()
                warned = any("shading" in w.lower() for w in page["warnings"])
                if SHADING_NODE.search(svg) or warned:
                    picked.append(page["number"])
        # Spread the picks over the document rather than its first pages.
        if len(picked) > args.per_file:
            step = len(picked) / args.per_file
            picked = [picked[int(i * step)] for i in range(args.per_file)]
        stem = os.path.splitext(base)[0]
        for n in picked:
            if taken >= args.max_pages:
                break
            target = os.path.join(args.out, f"{stem}--{n:04d}.pdf")
            if not os.path.exists(target):
                subprocess.run(["qpdf", path, "--pages", ".", str(n), "--", target], capture_output=True)
            if os.path.exists(target):
                taken += 1
        print(f"{base}: {len(picked)} page(s)", flush=True)
    print(f"files tried {tried}, pages kept {taken}")
    for message, count in failures.most_common():
        print(f"  failed {count}: {message}")


if __name__ == "__main__":
    sys.exit(main())
