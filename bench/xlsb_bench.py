#!/usr/bin/env python3
"""XLSB bench: this converter beside LibreOffice (headless, XLSB to PDF) on the same files in
one run.

Files: a generated binary workbook of --cells cells over --sheets sheets (shared strings,
inline strings, RK and real numbers, booleans, errors and cached formula results), plus any
.xlsb files under ~/.cache/lanternquill-bench/xlsb/files (none is packaged in Debian or in
the npm packages probed; drop real ones there to include them).

Figures: cells per second of both and their ratio, our peak memory, failures by message, and
a text-kept score: the share of the words of LibreOffice's PDF (pdftotext) that our pages hold.

Run: PYTHONPATH=python python3 bench/xlsb_bench.py [--cells N] [--sheets N] [--no-peer]
"""

import argparse
import collections
import html
import json
import os
import pathlib
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))
import xlsb_builder as xb  # noqa: E402

REAL_DIR = pathlib.Path(os.environ.get("LQ_BENCH_XLSB_DIR", pathlib.Path.home() / ".cache/lanternquill-bench/xlsb")) / "files"
TSPAN = re.compile(r"<tspan[^>]*>([^<]*)</tspan>")
WORD = re.compile(r"\w+", re.UNICODE)


def generate(path, cells, sheets):
    """About `cells` cells, 20 columns wide, split over `sheets` sheets."""
    words = [f"word{i}" for i in range(5000)]
    per_sheet = cells // sheets
    rows_per_sheet = max(1, per_sheet // 20)
    kinds = [
        lambda r, c: xb.cell(c, xb.SST, (r * 7 + c) % len(words)),
        lambda r, c: xb.cell(c, xb.RK, xb.rk_int(r * 20 + c)),
        lambda r, c: xb.cell(c, xb.REAL, r / 8 + c),
        lambda r, c: xb.cell(c, xb.INLINE, f"r{r}c{c}"),
        lambda r, c: xb.cell(c, xb.FNUM, r * 0.25),
        lambda r, c: xb.cell(c, xb.BOOL, r % 2),
        lambda r, c: xb.cell(c, xb.RK, xb.rk_int(40000 + r % 365)),
        lambda r, c: xb.cell(c, xb.FSTR, f"f{r % 97}"),
        lambda r, c: xb.cell(c, xb.ERROR, 0x2A) if r % 50 == 0 else xb.cell(c, xb.RK, xb.rk_int(r)),
        lambda r, c: xb.cell(c, xb.REAL, r * 1.5e-3),
    ]
    parts = []
    for s in range(sheets):
        body = bytearray(xb.record(xb.BEGIN_SHEET) + xb.record(xb.DIM, xb.struct.pack("<IIII", 0, rows_per_sheet - 1, 0, 19)))
        body += xb.record(xb.DATA_BEGIN)
        for r in range(rows_per_sheet):
            body += xb.row(r)
            for c in range(20):
                body += kinds[c % len(kinds)](r, c)
        body += xb.record(xb.DATA_END) + xb.record(xb.END_SHEET)
        parts.append((f"Sheet{s + 1}", bytes(body), 0))
    path.write_bytes(xb.package(parts, strings=words))
    return rows_per_sheet * 20 * sheets


def ours(path, out):
    out.mkdir()
    start = time.perf_counter()
    proc = subprocess.run(
        [sys.executable, "-c",
         "import sys, json, resource; from lanternquill import _native;"
         "r = json.loads(_native._convert_json(sys.argv[1], sys.argv[2]));"
         "print(json.dumps({'pages': r['page_count'],"
         " 'rss': resource.getrusage(resource.RUSAGE_SELF).ru_maxrss}))",
         str(path), str(out)],
        capture_output=True, text=True, env={**os.environ, "PYTHONPATH": str(ROOT / "python")})
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        lines = proc.stderr.strip().splitlines()
        return elapsed, None, lines[-1] if lines else "failed"
    return elapsed, json.loads(proc.stdout), None


def peer(path, out, timeout):
    out.mkdir()
    start = time.perf_counter()
    try:
        subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{out}/profile", "--convert-to",
                        "pdf", "--outdir", str(out), str(path)], capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, None
    elapsed = time.perf_counter() - start
    pdf = out / (path.stem + ".pdf")
    if not pdf.exists():
        return elapsed, None
    text = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True).stdout
    return elapsed, text


def our_words(out):
    words = collections.Counter()
    for svg in out.glob("page-*.svg"):
        for t in TSPAN.findall(svg.read_text(encoding="utf-8")):
            words.update(w.casefold() for w in WORD.findall(html.unescape(t)))
    return words


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cells", type=int, default=1000000)
    ap.add_argument("--sheets", type=int, default=2)
    ap.add_argument("--no-peer", action="store_true")
    ap.add_argument("--peer-timeout", type=float, default=1800)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="lq-xlsb-bench-") as tmp:
        work = pathlib.Path(tmp)
        files = []
        gen = work / "generated.xlsb"
        cells = generate(gen, args.cells, args.sheets)
        print(f"generated {cells} cells over {args.sheets} sheets, {gen.stat().st_size / 1e6:.1f} MB")
        files.append((gen, cells))
        files += [(p, None) for p in sorted(REAL_DIR.glob("*.xlsb"))] if REAL_DIR.is_dir() else []
        failures = collections.Counter()
        for i, (path, count) in enumerate(files):
            t_ours, result, error = ours(path, work / f"ours{i}")
            if error:
                failures[error] += 1
                print(f"{path.name}: FAILED {error}")
                continue
            line = f"{path.name}: ours {t_ours:.2f} s, {result['pages']} pages, peak {result['rss'] / 1024:.0f} MB"
            if count:
                line += f", {count / t_ours:,.0f} cells/s"
            if not args.no_peer and shutil.which("soffice"):
                t_peer, text = peer(path, work / f"peer{i}", args.peer_timeout)
                if t_peer is None:
                    line += "; LibreOffice timed out"
                else:
                    line += f"; LibreOffice {t_peer:.2f} s, ratio {t_peer / t_ours:.1f}x"
                    if text:
                        theirs = collections.Counter(w.casefold() for w in WORD.findall(text))
                        mine = our_words(work / f"ours{i}")
                        kept = sum(min(n, mine[w]) for w, n in theirs.items())
                        line += f", text kept {100 * kept / max(1, sum(theirs.values())):.2f}%"
            print(line)
        print(f"files {len(files)}, failures {sum(failures.values())}: {dict(failures)}")


if __name__ == "__main__":
    main()
