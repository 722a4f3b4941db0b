#!/usr/bin/env python3
"""XLSX bench: this converter beside LibreOffice (headless, XLSX to PDF) on the same files in
one run.

Two sets:
- generated: one workbook of --cells cells (default 1,000,000) with styles, shared strings,
  dates, formulas with cached values and formulas without them;
- real: the workbooks that bench/fetch_xlsx.sh lays out under
  ~/.cache/lanternquill-bench/xlsx/files (R and Python test data from Debian packages);
- made (only when asked for): the Excel 97 workbooks of Debian packages saved as XLSX by
  LibreOffice (bench/fetch_xlsx_made.sh), a "dev" set the layout was mended against and a
  "fresh" set saved the same way from other workbooks, scored with the fidelity figures.

Figures: cells per second and pages per second of both, their ratio, our peak memory (the
converting process's maximum resident size), failures by message, whether every shared
string that a visible cell uses is on a page, and a text-kept score: the share of the words
of LibreOffice's PDF (pdftotext) that our pages hold.

With --fidelity the real set also gets the two fidelity scores of bench/sheet_fidelity.py
(text recall in reading order, ink agreement of page 1), the speed ratio and the worst five.

Run: PYTHONPATH=python python3 bench/xlsx_bench.py [--set generated|real|both] [--cells N]
     [--no-peer] [--peer-timeout S] [--fidelity [--keep DIR]]
     PYTHONPATH=python python3 bench/xlsx_bench.py --set made [--module-path DIR] [--keep DIR]
"""

import argparse
import collections
import html
import io
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
REAL_DIR = pathlib.Path(os.environ.get("LQ_BENCH_XLSX_DIR", pathlib.Path.home() / ".cache/lanternquill-bench/xlsx")) / "files"
MADE_DIR = pathlib.Path(os.environ.get("LQ_BENCH_XLSX_MADE_DIR", pathlib.Path.home() / ".cache/lanternquill-bench/xlsx-made"))
MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
TSPAN = re.compile(r"<tspan[^>]*>([^<]*)</tspan>")
WORD = re.compile(r"\w+", re.UNICODE)

CHILD = r"""
import json, resource, sys, time
sys.path.insert(0, sys.argv[3])
from lanternquill import _native
t = time.perf_counter()
try:
    events = int(sys.argv[4])
    options = {"max_xml_events": events} if events else {}
    report = json.loads(_native._convert_json(sys.argv[1], sys.argv[2], **options))
    result = {"ok": True, "pages": report["page_count"]}
except Exception as e:
    result = {"ok": False, "error": f"{type(e).__name__}: {e}"}
result["seconds"] = time.perf_counter() - t
print(json.dumps(result))
"""


def generate_workbook(path, cells):
    """A workbook of about `cells` cells in 20 columns: text (shared strings), integers,
    decimals with a number format, dates, a formula with its cached value, and one in ten
    rows with a formula that carries none."""
    columns = 20
    rows = max(1, cells // columns)
    strings = [f"item {i} of the catalogue" for i in range(5000)]
    sst = "".join(f"<si><t>{s}</t></si>" for s in strings)
    styles = (f'<styleSheet xmlns="{MAIN_NS}"><numFmts><numFmt numFmtId="164" formatCode="#,##0.00"/></numFmts>'
              '<fonts><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts>'
              '<fills><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>'
              '<fill><patternFill patternType="solid"><fgColor rgb="FFDDEBF7"/></patternFill></fill></fills>'
              '<borders><border/><border><bottom style="thin"><color rgb="FF999999"/></bottom></border></borders>'
              '<cellXfs><xf/><xf fontId="1" fillId="2" borderId="1"/><xf numFmtId="164"/><xf numFmtId="14"/>'
              '<xf numFmtId="10"/></cellXfs></styleSheet>')
    buf = io.StringIO()
    buf.write(f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{MAIN_NS}"><sheetData>')
    letters = [chr(65 + i) for i in range(columns)]
    buf.write('<row r="1">' + "".join(f'<c r="{letters[c]}1" t="s" s="1"><v>{c}</v></c>' for c in range(columns)) + "</row>")
    for r in range(2, rows + 1):
        parts = [f'<row r="{r}">']
        for c in range(columns):
            ref = f"{letters[c]}{r}"
            kind = c % 5
            if kind == 0:
                parts.append(f'<c r="{ref}" t="s"><v>{(r * 7 + c) % len(strings)}</v></c>')
            elif kind == 1:
                parts.append(f'<c r="{ref}"><v>{r * 3 + c}</v></c>')
            elif kind == 2:
                parts.append(f'<c r="{ref}" s="2"><v>{r * 1.25 + c / 8}</v></c>')
            elif kind == 3:
                parts.append(f'<c r="{ref}" s="3"><v>{40000 + r % 3000}</v></c>')
            elif r % 10 == 0:
                parts.append(f'<c r="{ref}" s="2"><f>SUM({letters[c - 3]}{r}:{letters[c - 2]}{r})*2</f></c>')
            else:
                a, b = r * 3 + c - 3, r * 1.25 + (c - 2) / 8
                parts.append(f'<c r="{ref}" s="2"><f>SUM({letters[c - 3]}{r}:{letters[c - 2]}{r})*2</f><v>{(a + b) * 2}</v></c>')
        parts.append("</row>")
        buf.write("".join(parts))
    buf.write("</sheetData></worksheet>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                   '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                   '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
                   '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>')
        z.writestr("_rels/.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   f'<Relationship Id="rId1" Type="{REL_NS}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml", f'<workbook xmlns="{MAIN_NS}" xmlns:r="{REL_NS}"><sheets>'
                   '<sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   f'<Relationship Id="rId1" Type="{REL_NS}/worksheet" Target="worksheets/sheet1.xml"/>'
                   f'<Relationship Id="rId2" Type="{REL_NS}/sharedStrings" Target="sharedStrings.xml"/>'
                   f'<Relationship Id="rId3" Type="{REL_NS}/styles" Target="styles.xml"/></Relationships>')
        z.writestr("xl/worksheets/sheet1.xml", buf.getvalue())
        z.writestr("xl/sharedStrings.xml", f'<sst xmlns="{MAIN_NS}">{sst}</sst>')
        z.writestr("xl/styles.xml", styles)
    return rows * columns


def count_cells(path):
    total = 0
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            if name.startswith("xl/worksheets/") and name.endswith(".xml"):
                total += len(re.findall(rb"<(?:\w+:)?c[ >]", z.read(name)))
    return total


def visible_shared_strings(path):
    """The texts of shared strings that cells of visible rows and columns use."""
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        if "xl/sharedStrings.xml" not in names:
            return set()
        sst = z.read("xl/sharedStrings.xml").decode("utf-8", "replace")
        strings = []
        for si in re.findall(r"<(?:\w+:)?si\b[^>]*?(?:/>|>(.*?)</(?:\w+:)?si>)", sst, re.S):
            # Phonetic runs are not shown.
            si = re.sub(r"<(?:\w+:)?rPh\b.*?</(?:\w+:)?rPh>", "", si, flags=re.S)
            strings.append(html.unescape("".join(re.findall(r"<(?:\w+:)?t(?:\s[^>]*)?>([^<]*)</(?:\w+:)?t>", si))))
        used = set()
        for name in names:
            if not (name.startswith("xl/worksheets/") and name.endswith(".xml")):
                continue
            text = z.read(name).decode("utf-8", "replace")
            hidden_rows = {int(m) for m in re.findall(r'<(?:\w+:)?row\b[^>]*\br="(\d+)"[^>]*\bhidden="(?:1|true)"', text)}
            hidden_cols = set()
            for lo, hi in re.findall(r'<(?:\w+:)?col\b(?=[^>]*\bhidden="(?:1|true)")[^>]*\bmin="(\d+)"[^>]*\bmax="(\d+)"', text):
                hidden_cols.update(range(int(lo), min(int(hi), 16384) + 1))
            for ref, value in re.findall(r'<(?:\w+:)?c\b(?=[^>]*\bt="s")[^>]*\br="([A-Z]+\d+)"[^>]*>(?:<(?:\w+:)?f[^>]*>[^<]*</(?:\w+:)?f>)?<(?:\w+:)?v>(\d+)</', text):
                col_letters = re.match(r"[A-Z]+", ref).group(0)
                col = 0
                for ch in col_letters:
                    col = col * 26 + ord(ch) - 64
                r = int(ref[len(col_letters):])
                if r in hidden_rows or col in hidden_cols:
                    continue
                i = int(value)
                if i < len(strings) and strings[i].strip():
                    used.add(strings[i])
        return used


def run_ours(path, out, events):
    """Converts in a child process; returns the child's result with its peak memory."""
    proc = subprocess.Popen([sys.executable, "-c", CHILD, str(path), str(out), str(ROOT / "python"), str(events)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    stdout = proc.stdout.read()
    proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = status
    result = json.loads(stdout or b'{"ok": false, "error": "crashed", "seconds": 0}')
    result["peak_mib"] = usage.ru_maxrss / 1024
    return result


def our_texts(out):
    texts = []
    for page in sorted(out.glob("page-*.svg")):
        texts.extend(html.unescape(t) for t in TSPAN.findall(page.read_text(encoding="utf-8")))
    return texts


def run_peer(files, outdir, timeout):
    """One LibreOffice run over all files (its start-up paid once); seconds or None."""
    profile = tempfile.mkdtemp(prefix="lq-lo-profile-")
    t = time.perf_counter()
    try:
        subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", "pdf",
                        "--outdir", str(outdir)] + [str(f) for f in files],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout, check=False)
    except subprocess.TimeoutExpired:
        return None
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    return time.perf_counter() - t


def pdf_pages_and_words(pdf):
    if not pdf.exists():
        return 0, []
    info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True).stdout
    pages = int(re.search(r"Pages:\s+(\d+)", info).group(1)) if "Pages:" in info else 0
    text = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True, text=True).stdout
    return pages, WORD.findall(text.lower())


def kept_score(peer_words, ours):
    if not peer_words:
        return None
    have = collections.Counter(w for t in ours for w in WORD.findall(t.lower()))
    need = collections.Counter(peer_words)
    kept = sum(min(n, have[w]) for w, n in need.items())
    return kept / sum(need.values())


def bench(files, label, args, work):
    rows = []
    total = {"cells": 0, "ours_s": 0.0, "ours_pages": 0, "peak": 0.0}
    failures = collections.Counter()
    missing_strings = []
    for f in files:
        out = work / "ours" / f.name
        out.mkdir(parents=True)
        cells = count_cells(f)
        res = run_ours(f, out, args.events)
        total["cells"] += cells
        total["peak"] = max(total["peak"], res["peak_mib"])
        if not res["ok"]:
            failures[res["error"]] += 1
            rows.append((f.name, cells, res, None))
            continue
        total["ours_s"] += res["seconds"]
        total["ours_pages"] += res["pages"]
        texts = our_texts(out)
        shown = set(texts)
        joined = "\n".join(texts)
        for s in visible_shared_strings(f):
            if s not in shown and s.strip() not in joined:
                missing_strings.append((f.name, s[:60]))
        rows.append((f.name, cells, res, texts))
        shutil.rmtree(out)
        out.mkdir()
        (out / "texts.json").write_text(json.dumps(texts))

    peer = None
    if not args.no_peer and shutil.which("soffice"):
        peer_out = work / "peer"
        peer_out.mkdir()
        seconds = run_peer(files, peer_out, args.peer_timeout)
        scores = []
        peer_pages = 0
        for name, _cells, res, texts in rows:
            pages, words = pdf_pages_and_words(peer_out / (pathlib.Path(name).stem + ".pdf"))
            peer_pages += pages
            if texts is not None:
                s = kept_score(words, texts)
                if s is not None:
                    scores.append(s)
        peer = {"seconds": seconds, "pages": peer_pages,
                "score": sum(scores) / len(scores) if scores else None, "scored_files": len(scores)}

    print(f"\n== {label}: {len(files)} files, {total['cells']} cells")
    ours_cps = total["cells"] / total["ours_s"] if total["ours_s"] else float("inf")
    print(f"ours: {total['ours_s']:.3f} s converting, {total['ours_pages']} pages, {ours_cps:,.0f} cells/s, "
          f"{total['ours_pages'] / total['ours_s'] if total['ours_s'] else 0:,.1f} pages/s, peak {total['peak']:.0f} MiB")
    print(f"failures: {dict(failures) if failures else 'none'}")
    print(f"shared strings of visible cells missing from the pages: {len(missing_strings)}")
    for name, s in missing_strings[:10]:
        print(f"  {name}: {s!r}")
    if peer:
        if peer["seconds"] is None:
            print(f"LibreOffice: did not finish within {args.peer_timeout} s (ratio at least "
                  f"{args.peer_timeout / max(total['ours_s'], 1e-9):.1f})")
        else:
            print(f"LibreOffice: {peer['seconds']:.3f} s, {peer['pages']} PDF pages, "
                  f"{total['cells'] / peer['seconds']:,.0f} cells/s, {peer['pages'] / peer['seconds']:,.1f} pages/s")
            print(f"speed ratio (cells/s ours / LibreOffice): {peer['seconds'] / max(total['ours_s'], 1e-9):.1f}")
        if peer["score"] is not None:
            print(f"text kept vs LibreOffice's PDF: {peer['score']:.3f} over {peer['scored_files']} files")
    if args.verbose:
        for name, cells, res, _ in rows:
            print(f"  {name}: {cells} cells, {res}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--set", choices=["generated", "real", "both", "made"], default="both")
    ap.add_argument("--module-path", default=None, help="with --set made: folder holding the package to measure")
    ap.add_argument("--cells", type=int, default=1000000)
    ap.add_argument("--no-peer", action="store_true")
    ap.add_argument("--peer-timeout", type=float, default=1200)
    ap.add_argument("--verbose", action="store_true")
    ap.add_argument("--fidelity", action="store_true",
                    help="also print text recall in reading order and ink agreement against LibreOffice")
    ap.add_argument("--keep", default=None, help="with --fidelity: folder for both PNGs of every page 1")
    # The default event budget grows with a worksheet part's size, so a million cells
    # convert under the defaults; 0 keeps them, any other value is passed as max_xml_events.
    ap.add_argument("--events", type=int, default=0)
    args = ap.parse_args()
    if args.set == "made":
        sys.path.insert(0, str(ROOT / "bench"))
        from sheet_fidelity import fidelity_report
        for name in ("dev", "fresh"):
            files = sorted((MADE_DIR / name).glob("*.xlsx"))
            if not files:
                print(f"made {name}: no workbooks in {MADE_DIR / name}; run bench/fetch_xlsx_made.sh")
                continue
            keep = str(pathlib.Path(args.keep) / name) if args.keep else None
            fidelity_report(files, f"made workbooks ({name})", module_path=args.module_path, keep=keep)
        return
    with tempfile.TemporaryDirectory(prefix="lq-xlsx-bench-") as tmp:
        work = pathlib.Path(tmp)
        if args.set in ("real", "both"):
            files = sorted(p for p in REAL_DIR.glob("*") if p.suffix.lower() in (".xlsx", ".xlsm"))
            if not files:
                print(f"no real workbooks in {REAL_DIR}; run bench/fetch_xlsx.sh")
            else:
                (work / "real").mkdir()
                bench(files, "real workbooks", args, work / "real")
                if args.fidelity and not args.no_peer:
                    sys.path.insert(0, str(ROOT / "bench"))
                    from sheet_fidelity import fidelity_report
                    fidelity_report(files, "real workbooks", keep=args.keep)
        if args.set in ("generated", "both"):
            (work / "gen").mkdir()
            path = work / "gen" / "generated.xlsx"
            cells = generate_workbook(path, args.cells)
            print(f"generated {cells} cells, {path.stat().st_size / 1e6:.1f} MB")
            bench([path], "generated workbook", args, work / "gen")


if __name__ == "__main__":
    main()
