"""OpenDocument pages per second and fidelity against LibreOffice.

The set: the real ODT, ODS, ODP and ODG files that bench/fetch_odf.sh collected (the office
SDK's examples, library templates and examples, and, with --convert-office, the other office
benches' documents saved as OpenDocument by LibreOffice), plus generated inputs: long text
documents of about 100 and 1,000 pages, a sheet of 20,000 rows, and a sheet whose unused
rest is written as a million repeated empty rows.

Each of our conversions runs in its own process; LibreOffice converts the whole set to PDF
in one call, so its start-up is shared. Printed per file: our pages and time, and where
LibreOffice converted the file, its pages and the two fidelity scores of the DOCX bench:
text recall (the share of LibreOffice's words, pdftotext of its PDF in reading order, that
our pages show in the same order; also against pdftotext's raw mode, LibreOffice's own order
of drawing, which reads a sheet row by row where the default mode reads it column by column)
and first-page ink agreement, scored only where the first pages have the same size. Totals per format and overall give the throughput ratio, the
means of both scores, the failures by message and the five worst files.

With --templates the office peer's own text and spreadsheet templates join the set: empty
documents, and sheets whose master pages set their page size; each format's line also counts
the files whose first page has LibreOffice's size.

Run: bench/fetch_odf.sh [--convert-office]; PYTHONPATH=python:tests /usr/bin/python3 bench/odf_bench.py [--no-peer] [--keep DIR] [--work DIR]
     [--templates]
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

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
from docx_bench import CHILD, WORD, ink_agreement, pdf_pages, svg_words, word_recall  # noqa: E402
from odf_builder import cell, package, row, table  # noqa: E402

FETCHED = os.path.expanduser(os.environ.get("LQ_BENCH_ODF_DIR", "~/.cache/lanternquill-bench/odf") + "/files")
KINDS = ("odt", "ods", "odp", "odg")
# Templates count as the kind they make.
TEMPLATE_KINDS = {"ott": "odt", "ots": "ods", "otp": "odp", "otg": "odg"}
# The office peer's own templates, with --templates (the installed libreoffice-calc and
# -writer packages ship them).
PEER_TEMPLATES = "/usr/lib/libreoffice/share/template/common"


def kind_of(path):
    ext = path.rsplit(".", 1)[-1].lower()
    return TEMPLATE_KINDS.get(ext, ext)


def long_text(paragraphs):
    parts = []
    for i in range(paragraphs):
        if i % 40 == 0:
            parts.append(f'<text:h text:outline-level="1">Chapter {i // 40 + 1}</text:h>')
        parts.append(f"<text:p>Paragraph {i} of the long document carries ordinary running text so that lines "
                     f"wrap <text:span>and spans</text:span> continue across several lines of the page.</text:p>")
        if i % 25 == 10:
            parts.append("<text:list>" + "".join(f"<text:list-item><text:p>Item {i}.{k}</text:p></text:list-item>"
                                                 for k in range(3)) + "</text:list>")
        if i % 60 == 30:
            parts.append(table(*[row(*[cell(f"r{r}c{c}") for c in range(4)]) for r in range(6)]))
    return package("text", "".join(parts))


def long_sheet(rows):
    body = table(*[row(cell(f"Item {r}"), cell(str(r * 3)), cell(f"note {r % 7}")) for r in range(rows)],
                 name="Long")
    return package("spreadsheet", body)


def padded_sheet():
    body = table(row(cell("Region"), cell("Total"), cell(None, repeat=16382)),
                 *[row(cell(f"R{r}"), cell(str(r)), cell(None, repeat=16382)) for r in range(40)],
                 row(cell(None, repeat=1024), repeat=1048530), row(cell(None, repeat=16384)), name="Padded")
    return package("spreadsheet", body)


def bag_recall(reference, ours):
    """The share of the reference's words that our pages show, in any order (slides and wide
    tables are read by pdftotext in geometric order, ours in document order)."""
    if not reference:
        return None
    have = collections.Counter(ours)
    return sum(min(n, have[w]) for w, n in collections.Counter(reference).items()) / len(reference)


def page_size(pdf):
    info = subprocess.run(["pdfinfo", "-f", "1", "-l", "1", pdf], capture_output=True, text=True).stdout
    m = re.search(r"Page\s+1 size:\s+([\d.]+) x ([\d.]+)", info) or re.search(r"Page size:\s+([\d.]+) x ([\d.]+)", info)
    return (float(m.group(1)), float(m.group(2))) if m else None


def first_page_size(out):
    path = os.path.join(out, "conversion.json")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        pages = json.load(f)["pages"]
    return (pages[0]["width_points"], pages[0]["height_points"]) if pages else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--no-peer", action="store_true")
    parser.add_argument("--templates", action="store_true", help="also the office peer's own text and spreadsheet "
                        "templates (their page sizes, their empty documents)")
    parser.add_argument("--keep", help="directory that keeps the rasterised first pages")
    parser.add_argument("--work", help="directory that keeps our pages (ours/) and LibreOffice's PDFs (peer/) "
                        "for reading side by side; it must not exist yet")
    args = parser.parse_args()
    if args.work:
        os.makedirs(args.work)
        work = args.work
    else:
        work = tempfile.mkdtemp(prefix="odf-bench-")
    files = sorted(p for p in glob.glob(os.path.join(FETCHED, "*")) if kind_of(p) in KINDS)
    if args.templates:
        files += sorted(p for p in glob.glob(os.path.join(PEER_TEMPLATES, "**", "*.ot[st]"), recursive=True))
    generated = {"generated-text-100.odt": long_text(800), "generated-text-1000.odt": long_text(8000),
                 "generated-sheet-20000.ods": long_sheet(20000), "generated-padded-sheet.ods": padded_sheet()}
    for name, data in generated.items():
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(data)
        files.append(path)
    env = dict(os.environ, PYTHONPATH=os.environ.get("PYTHONPATH", "python"))
    ours = {}
    for path in files:
        out = os.path.join(work, "ours", os.path.basename(path))
        proc = subprocess.run([sys.executable, "-c", CHILD, path, out], capture_output=True, text=True, env=env)
        result = json.loads(proc.stdout.strip().splitlines()[-1]) if proc.stdout.strip() else {"error": proc.stderr}
        result["out"] = out
        ours[path] = result

    peer_seconds = {}
    peer_dir = os.path.join(work, "peer")
    if not args.no_peer and shutil.which("soffice"):
        os.makedirs(peer_dir)
        profile = os.path.join(work, "lo-profile")
        for kind in KINDS:
            group = [p for p in files if kind_of(p) == kind]
            if not group:
                continue
            # One folder per kind: a document and a presentation of the same name must not share a PDF.
            start = time.perf_counter()
            subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", "pdf",
                            "--outdir", os.path.join(peer_dir, kind)] + group, capture_output=True, timeout=3600)
            peer_seconds[kind] = time.perf_counter() - start

    print(f"{'file':56} {'pages':>5} {'ms':>8} {'LO p':>5} {'recall':>6} {'raw':>6} {'bag':>6} {'ink':>6}")
    stats = {kind: {"pages": 0, "seconds": 0.0, "peer_pages": 0, "recalls": [], "raws": [], "bags": [], "inks": [],
                    "sized": 0, "same_size": 0} for kind in KINDS}
    failures, scored = {}, []
    for path in files:
        r = ours[path]
        name = os.path.basename(path)
        kind = kind_of(name)
        s = stats[kind]
        pdf = os.path.join(peer_dir, kind, os.path.splitext(name)[0] + ".pdf")
        peer_n = pdf_pages(pdf) if kind in peer_seconds and os.path.exists(pdf) else None
        if peer_n is not None:
            s["peer_pages"] += peer_n
        if "error" in r:
            failures.setdefault(r["error"].splitlines()[-1][:120], []).append(name)
            print(f"{name[-56:]:56} FAILED {r['error'].splitlines()[-1][:100]}")
            continue
        s["pages"] += r["pages"]
        s["seconds"] += r["seconds"]
        recall_text, raw_text, bag_text, ink_text = "", "", "", ""
        if peer_n is not None:
            text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout.lower()
            reference, got = WORD.findall(text), svg_words(r["out"])
            recall = word_recall(reference, got)
            bag = bag_recall(reference, got)
            # pdftotext's default mode regroups text by geometry: a sheet's number columns come out one
            # column after another. Its raw mode keeps the order LibreOffice drew the text in (row by
            # row for a sheet), scored as a second in-order figure.
            raw_text_words = WORD.findall(
                subprocess.run(["pdftotext", "-raw", pdf, "-"], capture_output=True, text=True).stdout.lower())
            raw = word_recall(raw_text_words, got)
            if raw is not None:
                s["raws"].append(raw)
                raw_text = f"{raw:.3f}"
            if recall is not None:
                s["recalls"].append(recall)
                recall_text = f"{recall:.3f}"
            if bag is not None:
                s["bags"].append(bag)
                bag_text = f"{bag:.3f}"
            ours_size, peer_size = first_page_size(r["out"]), page_size(pdf)
            ink = None
            if ours_size and peer_size:
                s["sized"] += 1
                s["same_size"] += all(abs(a - b) < 1.5 for a, b in zip(ours_size, peer_size))
            if ours_size and peer_size and all(abs(a - b) < 1.5 for a, b in zip(ours_size, peer_size)):
                ink = ink_agreement(os.path.join(r["out"], "page-0001.svg"), pdf, work, args.keep,
                                    os.path.splitext(name)[0])
                ink_text = f"{ink:.3f}" if ink is not None else "blank"
                if ink is not None:
                    s["inks"].append(ink)
            else:
                ink_text = "size"
            if recall is not None:
                scored.append(((recall + ink) / 2 if ink is not None else recall, recall, ink, name))
        print(f"{name[-56:]:56} {r['pages']:>5} {r['seconds'] * 1000:>8.1f} {peer_n if peer_n is not None else '':>5} "
              f"{recall_text:>6} {raw_text:>6} {bag_text:>6} {ink_text:>6}")

    print(f"\nfiles {len(files)}, failures {sum(len(v) for v in failures.values())}")
    for message, names in failures.items():
        print(f"  {len(names)} x {message}")
    all_pages = sum(s["pages"] for s in stats.values())
    all_seconds = sum(s["seconds"] for s in stats.values())
    all_peer_pages = sum(s["peer_pages"] for s in stats.values())
    for kind, s in list(stats.items()) + [("all", {"pages": all_pages, "seconds": all_seconds,
                                                  "peer_pages": all_peer_pages,
                                                  "recalls": [x for v in stats.values() for x in v["recalls"]],
                                                  "raws": [x for v in stats.values() for x in v["raws"]],
                                                  "bags": [x for v in stats.values() for x in v["bags"]],
                                                  "inks": [x for v in stats.values() for x in v["inks"]]})]:
        if not s["pages"]:
            continue
        rate = s["pages"] / s["seconds"] if s["seconds"] else 0
        line = f"{kind}: ours {s['pages']} pages in {s['seconds']:.2f} s = {rate:.1f} pages/s"
        peer_time = sum(peer_seconds.values()) if kind == "all" else peer_seconds.get(kind)
        if peer_time:
            peer_rate = s["peer_pages"] / peer_time
            line += (f"; LibreOffice {s['peer_pages']} pages in {peer_time:.2f} s = {peer_rate:.1f} pages/s; "
                     f"ratio {rate / peer_rate:.1f}x")
        if s["recalls"]:
            line += f"; recall mean {sum(s['recalls']) / len(s['recalls']):.3f} over {len(s['recalls'])}"
            line += f", min {min(s['recalls']):.3f}"
        if s["raws"]:
            line += f"; raw-order recall mean {sum(s['raws']) / len(s['raws']):.3f}"
        if s["bags"]:
            line += f"; any-order recall mean {sum(s['bags']) / len(s['bags']):.3f}"
        if s["inks"]:
            line += f"; ink mean {sum(s['inks']) / len(s['inks']):.3f} over {len(s['inks'])}"
        if s.get("sized"):
            line += f"; first page of LibreOffice's size {s['same_size']} of {s['sized']}"
        print(line)
    if scored:
        print("worst five (mean of recall and ink, or recall alone where sizes differ):")
        for score, recall, ink, name in sorted(scored, key=lambda item: item[0])[:5]:
            ink_part = f"ink {ink:.3f}" if ink is not None else "ink -"
            print(f"  {score:.3f}  recall {recall:.3f}  {ink_part}  {name}")
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
