"""DOCX pages per second, peak memory and fidelity against LibreOffice.

The set: the real documents that bench/fetch_docx.sh collected, plus generated long
documents (headings, paragraphs, lists, tables, footnotes) of about 100 and 1,000 pages.
Each of our conversions runs in its own process so that its peak RSS is its own; LibreOffice
converts the whole set to PDF in one call, so its start-up is shared. Printed per file:
our pages, time and peak memory, whether every word of word/document.xml's text is on our
pages, and where LibreOffice converted the file, its pages and the two fidelity scores:

- recall: the share of LibreOffice's words (pdftotext of its PDF, in reading order) that
  our pages show in the same order (longest common subsequence of the two word lists,
  divided by LibreOffice's count);
- ink: agreement of the dark pixels of the two first pages rasterised at the same size
  (ours by rsvg-convert, LibreOffice's by pdftoppm): a dark pixel of either image agrees
  when the other has a dark pixel within one pixel of it; the score is the agreeing dark
  pixels of both over all dark pixels of both (pages blank in both count for neither mean;
  they are listed as "blank").

Totals give the throughput ratio, the means and medians of both scores and the five worst
files (by the mean of the two scores). --keep DIR leaves the first-page PNGs there for
viewing.

Two sets: "repeated" (default), the real files of bench/fetch_docx.sh plus the generated long
documents; "made", the documents bench/make_docx_made.sh makes as users make them (pandoc
DOCX from Markdown READMEs and changelogs, DOCX saved by LibreOffice from RTF and flat ODT).

Run: bench/fetch_docx.sh (or bench/make_docx_made.sh);
PYTHONPATH=python:tests /usr/bin/python3 bench/docx_bench.py [--set made] [--long-pages N] [--no-peer] [--keep DIR]
"""

import argparse
import glob
import html
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
from docx_builder import package, para, part  # noqa: E402

FETCHED = os.path.expanduser(os.environ.get("LQ_BENCH_DOCX_DIR", "~/.cache/lanternquill-bench/docx") + "/files")
MADE = os.path.expanduser(os.environ.get("LQ_BENCH_DOCX_MADE_DIR", "~/.cache/lanternquill-bench/docx-made") + "/files")
SVG = "{http://www.w3.org/2000/svg}"

CHILD = r"""
import json, resource, sys, time
from lanternquill import _native
start = time.perf_counter()
try:
    report = json.loads(_native._convert_json(sys.argv[1], sys.argv[2]))
    result = {"pages": report["page_count"], "warnings": report["warnings"]}
except Exception as e:
    result = {"error": f"{type(e).__name__}: {e}"}
result["seconds"] = time.perf_counter() - start
result["rss_kib"] = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps(result))
"""


def long_document(paragraphs):
    """A generated report: numbered headings, running text with footnote references, a
    bulleted list and a small table every so often."""
    styles = part("w:styles", '<w:style w:styleId="Heading1"><w:rPr><w:b/><w:sz w:val="32"/></w:rPr></w:style>')
    numbering = part("w:numbering", '<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/>'
                     '<w:lvlText w:val="-"/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/>'
                     '</w:num>')
    notes = part("w:footnotes", '<w:footnote w:id="1"><w:p><w:r><w:t>A note about the text.</w:t></w:r></w:p>'
                 '</w:footnote>')
    words = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore "
             "et dolore magna aliqua").split()
    body = []
    for i in range(paragraphs):
        if i % 25 == 0:
            body.append(para(f"Chapter {i // 25 + 1}", ppr='<w:pStyle w:val="Heading1"/>'))
        text = " ".join(words[(i + k) % len(words)] for k in range(60))
        body.append(f'<w:p><w:r><w:t>{text}</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r></w:p>'
                    if i % 10 == 0 else para(text))
        if i % 40 == 5:
            body.extend(para(f"item {k} of the list", ppr='<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>')
                        for k in range(4))
        if i % 40 == 20:
            rows = "".join("<w:tr>" + "".join(f"<w:tc>{para(f'cell {r}.{c}')}</w:tc>" for c in range(3)) + "</w:tr>"
                           for r in range(4))
            body.append(f'<w:tbl><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/>'
                        f'</w:tblGrid>{rows}</w:tbl>')
    base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    doc_rels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/'
                'package/2006/relationships">'
                f'<Relationship Id="rS" Type="{base}styles" Target="styles.xml"/>'
                f'<Relationship Id="rN" Type="{base}numbering" Target="numbering.xml"/>'
                f'<Relationship Id="rF" Type="{base}footnotes" Target="footnotes.xml"/></Relationships>')
    wml = "application/vnd.openxmlformats-officedocument.wordprocessingml."
    types = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
             'content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
             'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
             f'<Override PartName="/word/document.xml" ContentType="{wml}document.main+xml"/>'
             f'<Override PartName="/word/styles.xml" ContentType="{wml}styles+xml"/>'
             f'<Override PartName="/word/numbering.xml" ContentType="{wml}numbering+xml"/>'
             f'<Override PartName="/word/footnotes.xml" ContentType="{wml}footnotes+xml"/></Types>')
    return package("".join(body), {"[Content_Types].xml": types, "word/_rels/document.xml.rels": doc_rels,
                                   "word/styles.xml": styles, "word/numbering.xml": numbering,
                                   "word/footnotes.xml": notes})


WORD = re.compile(r"\w+", re.UNICODE)
TOKEN = re.compile(r"<(?:\w+:)?t(?:\s[^>]*)?>(.*?)</(?:\w+:)?t>|<(?:\w+:)?(?:tab|br|cr)\b[^>]*/>|</(?:\w+:)?p>",
                   re.DOTALL)


def document_words(path):
    """The words of word/document.xml's text runs, runs of one paragraph joined."""
    with zipfile.ZipFile(path) as z:
        xml = z.read("word/document.xml").decode("utf-8", "replace")
    pieces = []
    for m in TOKEN.finditer(xml):
        pieces.append(html.unescape(m.group(1)) if m.group(1) is not None else " ")
    return WORD.findall("".join(pieces).lower())


def svg_words(out_dir):
    words = []
    for name in sorted(glob.glob(os.path.join(out_dir, "page-*.svg"))):
        root = ET.parse(name).getroot()
        for node in root.iter(SVG + "text"):
            # Raised or lowered spans (note marks, superscripts) are words of their own.
            line = "".join((t.text or "") if t.get("baseline-shift", "0") == "0" else f" {t.text or ''} "
                           for t in node.iter(SVG + "tspan"))
            words.extend(WORD.findall(line.lower()))
    return words


def pdf_pages(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    m = re.search(r"^Pages:\s+(\d+)", info, re.M)
    return int(m.group(1)) if m else 0


RASTER_DPI = 72
DARK = 128
RECALL_MAX_WORDS = 40000


def word_recall(reference, ours):
    """Longest common subsequence of the two word lists over the reference's length."""
    if not reference:
        return None
    if len(reference) > RECALL_MAX_WORDS or len(ours) > RECALL_MAX_WORDS:
        return None
    import difflib
    matcher = difflib.SequenceMatcher(None, reference, ours, autojunk=False)
    common = sum(block.size for block in matcher.get_matching_blocks())
    return common / len(reference)


def ink_agreement(svg, pdf, work, keep=None, name="page"):
    try:
        from PIL import Image, ImageChops, ImageFilter
    except ImportError:
        return None
    ours = os.path.join(work, "ours.png")
    if os.path.exists(ours):
        os.remove(ours)
    subprocess.run(["rsvg-convert", "--dpi-x", str(RASTER_DPI), "--dpi-y", str(RASTER_DPI), "-b", "white", "-f",
                    "png", "-o", ours, svg], capture_output=True)
    if not os.path.exists(ours):
        return None
    a = Image.open(ours).convert("L")
    peer_base = os.path.join(work, "peer")
    peer = peer_base + ".png"
    if os.path.exists(peer):
        os.remove(peer)
    subprocess.run(["pdftoppm", "-f", "1", "-l", "1", "-png", "-singlefile", "-scale-to-x", str(a.size[0]),
                    "-scale-to-y", str(a.size[1]), pdf, peer_base], capture_output=True)
    if not os.path.exists(peer):
        return None
    b = Image.open(peer).convert("L")
    if b.size != a.size:
        b = b.resize(a.size)
    if keep:
        os.makedirs(keep, exist_ok=True)
        a.save(os.path.join(keep, name + ".ours.png"))
        b.save(os.path.join(keep, name + ".lo.png"))
    dark_a = a.point(lambda v: 255 if v < DARK else 0)
    dark_b = b.point(lambda v: 255 if v < DARK else 0)
    near_a = dark_a.filter(ImageFilter.MaxFilter(3))
    near_b = dark_b.filter(ImageFilter.MaxFilter(3))
    count = lambda image: image.histogram()[255]
    total = count(dark_a) + count(dark_b)
    if total == 0:
        return None
    agree = count(ImageChops.multiply(dark_a, near_b)) + count(ImageChops.multiply(dark_b, near_a))
    return agree / total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--long-pages", type=int, default=1000, help="approximate pages of the long document")
    parser.add_argument("--no-peer", action="store_true")
    parser.add_argument("--keep", help="directory that keeps the rasterised first pages")
    parser.add_argument("--set", choices=("repeated", "made"), default="repeated")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="docx-bench-")
    files = sorted(glob.glob(os.path.join(FETCHED if args.set == "repeated" else MADE, "*.docx")))
    for pages in (100, args.long_pages) if args.set == "repeated" else ():
        path = os.path.join(work, f"generated-{pages}.docx")
        with open(path, "wb") as f:
            f.write(long_document(pages * 8))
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

    print(f"{'file':48} {'pages':>5} {'ms':>8} {'MiB':>6} {'words':>7} {'LO p':>5} {'recall':>6} {'ink':>6}")
    totals = {"pages": 0, "seconds": 0.0, "peer_pages": 0, "recalls": [], "inks": [], "failures": {}, "scored": []}
    for path in files:
        r = ours[path]
        name = os.path.basename(path)
        if "error" in r:
            totals["failures"].setdefault(r["error"].splitlines()[-1][:120], []).append(name)
            print(f"{name[:48]:48} FAILED {r['error'].splitlines()[-1][:100]}")
            continue
        totals["pages"] += r["pages"]
        totals["seconds"] += r["seconds"]
        source = document_words(path)
        got = svg_words(r["out"])
        missing = sorted(set(source) - set(got))
        coverage = "all" if not missing else f"-{len(missing)}"
        peer_p, recall_text, ink_text = "", "", ""
        pdf = os.path.join(peer_dir, os.path.splitext(name)[0] + ".pdf")
        if peer_seconds is not None and os.path.exists(pdf):
            n = pdf_pages(pdf)
            totals["peer_pages"] += n
            peer_p = str(n)
            text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout.lower()
            recall = word_recall(WORD.findall(text), got)
            if recall is not None:
                totals["recalls"].append(recall)
                recall_text = f"{recall:.3f}"
            first = os.path.join(r["out"], "page-0001.svg")
            ink = None
            if os.path.exists(first) and not name.startswith("generated-"):
                ink = ink_agreement(first, pdf, work, args.keep, os.path.splitext(name)[0])
                if ink is not None:
                    totals["inks"].append(ink)
                    ink_text = f"{ink:.3f}"
                else:
                    ink_text = "blank"
            if recall is not None and ink is not None:
                totals["scored"].append(((recall + ink) / 2, recall, ink, name))
        print(f"{name[:48]:48} {r['pages']:>5} {r['seconds'] * 1000:>8.1f} {r['rss_kib'] / 1024:>6.1f} "
              f"{coverage:>7} {peer_p:>5} {recall_text:>6} {ink_text:>6}")
        if missing:
            print(f"    missing words: {' '.join(missing[:12])}")
    ours_rate = totals["pages"] / totals["seconds"] if totals["seconds"] else 0
    print(f"\nfiles {len(files)}, failures {sum(len(v) for v in totals['failures'].values())}")
    for message, names in totals["failures"].items():
        print(f"  {len(names)} x {message}")
    print(f"ours: {totals['pages']} pages in {totals['seconds']:.2f} s = {ours_rate:.1f} pages/s")
    if peer_seconds:
        peer_rate = totals["peer_pages"] / peer_seconds
        print(f"LibreOffice: {totals['peer_pages']} pages in {peer_seconds:.2f} s = {peer_rate:.1f} pages/s")
        print(f"throughput ratio (ours / LibreOffice): {ours_rate / peer_rate:.1f}x")
    if totals["recalls"]:
        print(f"text recall in reading order, mean: {sum(totals['recalls']) / len(totals['recalls']):.3f}, "
              f"median {statistics.median(totals['recalls']):.3f} over {len(totals['recalls'])} files")
    if totals["inks"]:
        print(f"first-page ink agreement, mean: {sum(totals['inks']) / len(totals['inks']):.3f}, "
              f"median {statistics.median(totals['inks']):.3f} over {len(totals['inks'])} files")
    if totals["scored"]:
        print("worst five (mean of recall and ink):")
        for score, recall, ink, name in sorted(totals["scored"])[:5]:
            print(f"  {score:.3f}  recall {recall:.3f}  ink {ink:.3f}  {name}")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
