"""Real PPTX decks (bench/fetch_pptx.sh) converted by us: failures by message, and for every
slide whether each text of the slide XML (its a:t elements outside graphic frames, which
later passes draw) is present on the page.

Run: bench/fetch_pptx.sh; PYTHONPATH=python python3 bench/pptx_real_check.py [DIR]
"""

import collections
import glob
import json
import os
import posixpath
import re
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

from lanternquill import _native

A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
P = "{http://schemas.openxmlformats.org/presentationml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
SVG = "{http://www.w3.org/2000/svg}"
DIR = os.path.expanduser("~/.cache/lanternquill-bench/pptx/files")


def slide_parts(z):
    pres = ET.fromstring(z.read("ppt/presentation.xml"))
    rels = ET.fromstring(z.read("ppt/_rels/presentation.xml.rels"))
    targets = {r.get("Id"): r.get("Target") for r in rels}
    out = []
    for sld in pres.iter(P + "sldId"):
        target = targets.get(sld.get(R + "id"), "")
        out.append(posixpath.normpath(posixpath.join("ppt", target)) if not target.startswith("/") else target[1:])
    return out


def slide_texts(xml):
    """The paragraph texts of shapes (not of graphic frames), as the slide XML holds them."""
    root = ET.fromstring(xml)
    skipped = set()
    for frame in root.iter(P + "graphicFrame"):
        skipped.update(id(e) for e in frame.iter())
    texts = []
    for para in root.iter(A + "p"):
        if id(para) in skipped:
            continue
        text = "".join(t.text or "" for t in para.iter(A + "t"))
        if text.strip():
            texts.append(text)
    return texts


def norm(text):
    return re.sub(r"\s+", "", text)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else DIR
    decks = sorted(glob.glob(os.path.join(folder, "*.pptx")))
    failures = collections.Counter()
    slides = missing_slides = texts = missing_texts = 0
    for deck in decks:
        with tempfile.TemporaryDirectory() as out:
            try:
                report = json.loads(_native._convert_json(deck, os.path.join(out, "o")))
            except Exception as error:  # noqa: BLE001 - counted by message
                failures[re.sub(r"\d+", "N", str(error))] += 1
                print(f"FAIL {os.path.basename(deck)}: {error}")
                continue
            with zipfile.ZipFile(deck) as z:
                parts = slide_parts(z)
                for number, part in enumerate(parts, 1):
                    expected = slide_texts(z.read(part))
                    page = ET.fromstring(open(os.path.join(out, "o", f"page-{number:04d}.svg"), "rb").read())
                    drawn = norm("".join(t.text or "" for t in page.iter(SVG + "tspan")))
                    lost = [t for t in expected if norm(t) not in drawn]
                    slides += 1
                    texts += len(expected)
                    missing_texts += len(lost)
                    if lost:
                        missing_slides += 1
                        print(f"TEXT {os.path.basename(deck)} slide {number}: missing {lost[:3]}")
            warnings = collections.Counter(re.sub(r"\d+", "N", w) for w in report["warnings"])
            print(f"ok   {os.path.basename(deck)}: {report['page_count']} pages, warnings {dict(warnings)}")
    print(f"decks {len(decks)}, failed {sum(failures.values())}: {dict(failures)}")
    print(f"slides {slides}, with missing text {missing_slides}; texts {texts}, missing {missing_texts}")


if __name__ == "__main__":
    main()
