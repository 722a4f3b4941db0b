"""Real PDFs through our converter, one child process per file at jobs=1: which files fail
and with what message, grouped by message, and the page warnings counted over all pages.
The files come from bench/fetch_pdfs.sh (or the directories given).

Run: PYTHONPATH=python python3 bench/pdf_real_check.py [--timeout S] [DIR_OR_PDF ...]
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

DEFAULT_DIR = os.path.expanduser("~/.cache/lanternquill-bench/pdf/files")

CHILD = r"""
import json, sys
from lanternquill import _native
try:
    report = json.loads(_native._convert_json(sys.argv[1], sys.argv[2], jobs=1))
    print(json.dumps({"ok": True, "pages": report.get("page_count"),
                      "warnings": report.get("warnings", [])}))
except Exception as e:
    print(json.dumps({"ok": False, "error": f"{type(e).__name__}: {e}"}))
"""


def inputs_of(args):
    paths = []
    for item in args or [DEFAULT_DIR]:
        if os.path.isdir(item):
            paths += sorted(glob.glob(os.path.join(item, "*.pdf")))
        else:
            paths.append(item)
    return paths


def check(path, timeout):
    with tempfile.TemporaryDirectory() as out:
        try:
            proc = subprocess.run([sys.executable, "-c", CHILD, path, out], capture_output=True,
                                  text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            return {"ok": False, "error": f"timed out after {timeout} s"}
        if proc.returncode != 0:
            return {"ok": False, "error": f"child died with status {proc.returncode}: "
                                          f"{proc.stderr.strip()[-300:]}"}
        return json.loads(proc.stdout.strip().splitlines()[-1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--timeout", type=int, default=300)
    ap.add_argument("--json", help="write every file's result here")
    ap.add_argument("paths", nargs="*")
    args = ap.parse_args()
    failures = collections.defaultdict(list)
    warnings = collections.Counter()
    results = {}
    pages = 0
    for path in inputs_of(args.paths):
        result = check(path, args.timeout)
        results[os.path.basename(path)] = result
        name = os.path.basename(path)
        if result["ok"]:
            pages += result["pages"] or 0
            for w in result["warnings"]:
                text = w if isinstance(w, str) else w.get("message", json.dumps(w))
                warnings[re.sub(r"\d+", "N", text)] += 1
            print(f"ok    {name} ({result['pages']} pages, {len(result['warnings'])} warnings)")
        else:
            failures[result["error"]].append(name)
            print(f"FAIL  {name}: {result['error']}")
    print(f"\n{len(results) - sum(map(len, failures.values()))} of {len(results)} files converted, "
          f"{pages} pages")
    for message, names in sorted(failures.items(), key=lambda kv: -len(kv[1])):
        print(f"\n{len(names)} x {message}")
        for n in names:
            print(f"    {n}")
    if warnings:
        print("\nwarnings (files x message):")
        for text, n in warnings.most_common():
            print(f"  {n:5} {text}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
