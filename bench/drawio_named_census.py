"""Which built-in shape kinds the real draw.io diagrams use, and what the converter says
about them: every diagram that bench/fetch_drawio.sh collected is converted, the shape
kind of every drawn vertex (the semantic role of its outline or first detail) is counted by
family, and the warnings are counted by message with the shape names they carry folded
together. Failures are listed by message.

Run: bench/fetch_drawio.sh; PYTHONPATH=python python3 bench/drawio_named_census.py [--top 15]
"""

import argparse
import collections
import glob
import json
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))

from drawio_named_helpers import FAMILIES  # noqa: E402
from lanternquill import _native  # noqa: E402

REAL = os.path.expanduser("~/.cache/lanternquill-bench/drawio/templates")
FAMILY_OF = {kind: family for family, kinds in FAMILIES.items() for kind in kinds}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--top", type=int, default=15, help="warnings to list (default 15)")
    args = parser.parse_args()
    files = sorted(glob.glob(os.path.join(REAL, "**", "*.xml"), recursive=True))
    if not files:
        print("no diagrams; run bench/fetch_drawio.sh first")
        return
    families, kinds, warnings, failures = collections.Counter(), collections.Counter(), collections.Counter(), {}
    pages = 0
    for path in files:
        out = tempfile.mkdtemp(prefix="drawio-census-")
        try:
            try:
                report = json.loads(_native._convert_json(path, out))
            except Exception as error:  # noqa: BLE001 - the census reports every failure
                failures.setdefault(str(error)[:120], []).append(os.path.relpath(path, REAL))
                continue
            for page in report["pages"]:
                pages += 1
                svg = open(os.path.join(out, page["svg"]), encoding="utf-8").read()
                seen = {}
                for cid, role in re.findall(r'id="drawio-([^"]+?)(?:-detail-\d+)?"[^>]*data-semantic-role="([^"]*)"',
                                            svg):
                    seen.setdefault(cid, role)
                for role in seen.values():
                    kinds[role] += 1
                    families[FAMILY_OF.get(role, "other (library, stencil or unresolved)")] += 1
            for text in report["warnings"]:
                warnings[re.sub(r"'[^']*'", "'…'", text, count=1)] += 1
        finally:
            shutil.rmtree(out, ignore_errors=True)
    print(f"{len(files)} diagrams, {pages} pages, {len(failures)} failure messages")
    print("vertices by family:")
    for family, count in families.most_common():
        print(f"  {count:6d}  {family}")
    mine = [(k, c) for k, c in kinds.most_common() if FAMILY_OF.get(k) not in (None, "polygon", "curved")]
    print("named kinds beyond the basic outlines:", ", ".join(f"{k} {c}" for k, c in mine))
    print("warnings (diagrams that carry each):")
    for text, count in warnings.most_common(args.top):
        print(f"  {count:4d} x {text}")
    for message, names in failures.items():
        print(f"  failed {len(names)} x {message}: {', '.join(names[:5])}")


if __name__ == "__main__":
    main()
