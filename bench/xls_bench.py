"""Legacy Excel (XLS) conversion speed and text kept, against LibreOffice.

The set: the real workbooks that bench/fetch_xls.sh collected, plus generated workbooks
of 2,000 and 20,000 rows by 10 columns (xlwt). Each of our conversions runs in its own
process; LibreOffice converts the whole set to PDF in one call, so its start-up is shared.
Printed per file: our pages and time, and where LibreOffice converted it, its pages and
two word scores over the texts (pdftotext of its PDF against the text of our SVG pages):
"kept" is the share of LibreOffice's words that are on our pages, "extra" the share of our
words it does not show. Numbers that LibreOffice shows formatted (dates, currencies,
rounded decimals) count as missing, so "kept" is a floor. Totals give the speed ratio.

With --fidelity it also prints the two fidelity scores of bench/sheet_fidelity.py (text recall
in reading order, ink agreement of page 1), the speed ratio and the worst five files.

Run: bench/fetch_xls.sh; PYTHONPATH=python python3 bench/xls_bench.py [--no-peer] [--fidelity [--keep DIR]]
"""

import argparse
import collections
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

FETCHED = os.path.expanduser(os.environ.get("LQ_BENCH_XLS_DIR", "~/.cache/lanternquill-bench/xls") + "/files")
SVG = "{http://www.w3.org/2000/svg}"
WORD = re.compile(r"\w+", re.UNICODE)

CHILD = r"""
import json, sys, time
from lanternquill import _native
start = time.perf_counter()
try:
    report = json.loads(_native._convert_json(sys.argv[1], sys.argv[2]))
    result = {"pages": report["page_count"]}
except Exception as e:
    result = {"error": f"{type(e).__name__}: {e}"}
result["seconds"] = time.perf_counter() - start
print(json.dumps(result))
"""


def generated(path, rows):
    import xlwt
    book = xlwt.Workbook()
    sheet = book.add_sheet("Data")
    for r in range(rows):
        for c in range(10):
            sheet.write(r, c, f"r{r}c{c}" if c % 2 else r * 10 + c + 0.25)
    book.save(path)


def svg_words(out_dir):
    words = []
    for name in sorted(glob.glob(os.path.join(out_dir, "page-*.svg"))):
        root = ET.parse(name).getroot()
        for node in root.iter(SVG + "tspan"):
            words.extend(WORD.findall((node.text or "").lower()))
    # The column letters of the page headers are ours alone.
    return words


def pdf_words(pdf):
    text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True).stdout
    return WORD.findall(text.lower())


def pdf_pages(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    m = re.search(r"^Pages:\s+(\d+)", info, re.M)
    return int(m.group(1)) if m else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--no-peer", action="store_true")
    parser.add_argument("--fidelity", action="store_true",
                        help="also print text recall in reading order and ink agreement against LibreOffice")
    parser.add_argument("--keep", default=None, help="with --fidelity: folder for both PNGs of every page 1")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="xls-bench-")
    files = sorted(glob.glob(os.path.join(FETCHED, "*.xls")))
    for rows in (2000, 20000):
        path = os.path.join(work, f"generated-{rows}.xls")
        generated(path, rows)
        files.append(path)
    env = dict(os.environ, PYTHONPATH=os.environ.get("PYTHONPATH", "python"))
    ours = {}
    for path in files:
        out = os.path.join(work, "ours", os.path.basename(path))
        proc = subprocess.run([sys.executable, "-c", CHILD, path, out], capture_output=True, text=True, env=env)
        result = json.loads(proc.stdout.strip().splitlines()[-1]) if proc.stdout.strip() else {"error": proc.stderr}
        result["out"] = out
        ours[path] = result

    peer_seconds = None
    peer_dir = os.path.join(work, "peer")
    if not args.no_peer and shutil.which("soffice"):
        os.makedirs(peer_dir)
        profile = os.path.join(work, "lo-profile")
        start = time.perf_counter()
        subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", "pdf",
                        "--outdir", peer_dir] + files, capture_output=True, timeout=3600)
        peer_seconds = time.perf_counter() - start

    print(f"{'file':60} {'pages':>5} {'ms':>8} {'LO p':>5} {'kept':>6} {'extra':>6}")
    failures = collections.defaultdict(list)
    total_seconds, kept_scores, extra_scores = 0.0, [], []
    for path in files:
        r = ours[path]
        name = os.path.basename(path)
        if "error" in r:
            failures[r["error"].splitlines()[-1][:140]].append(name)
            print(f"{name[:60]:60} FAILED {r['error'].splitlines()[-1][:100]}")
            continue
        total_seconds += r["seconds"]
        peer_p, kept, extra = "", "", ""
        pdf = os.path.join(peer_dir, os.path.splitext(name)[0] + ".pdf")
        if peer_seconds is not None and os.path.exists(pdf):
            peer_p = str(pdf_pages(pdf))
            theirs, mine = collections.Counter(pdf_words(pdf)), collections.Counter(svg_words(r["out"]))
            if theirs:
                k = sum((theirs & mine).values()) / sum(theirs.values())
                kept_scores.append(k)
                kept = f"{k:.3f}"
            if mine:
                e = 1 - len(set(mine) & set(theirs)) / len(set(mine))
                extra_scores.append(e)
                extra = f"{e:.3f}"
        print(f"{name[:60]:60} {r['pages']:5} {r['seconds'] * 1000:8.1f} {peer_p:>5} {kept:>6} {extra:>6}")
    print()
    print(f"files: {len(files)}, converted: {len(files) - sum(len(v) for v in failures.values())}")
    for message, names in failures.items():
        print(f"  {len(names)} x {message}")
    print(f"ours: {total_seconds:.2f} s in total")
    if peer_seconds is not None:
        print(f"LibreOffice: {peer_seconds:.2f} s for the set; speed ratio (LibreOffice / ours): "
              f"{peer_seconds / max(total_seconds, 1e-9):.1f}")
        if kept_scores:
            print(f"words kept (mean over {len(kept_scores)} files): {sum(kept_scores) / len(kept_scores):.3f}; "
                  f"median {sorted(kept_scores)[len(kept_scores) // 2]:.3f}")
            print(f"extra words (mean): {sum(extra_scores) / max(len(extra_scores), 1):.3f}")
    shutil.rmtree(work, ignore_errors=True)

    if args.fidelity and not args.no_peer:
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        from sheet_fidelity import fidelity_report
        fidelity_report(files, "legacy Excel workbooks", keep=args.keep)


if __name__ == "__main__":
    main()
