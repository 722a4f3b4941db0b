"""Real DOCX files that bench/fetch_docx.sh collected (Debian and npm packages; never
committed): each converts without error, and every word of word/document.xml's text runs
is on the pages. Skipped when the files have not been fetched."""

import glob
import html
import json
import os
import re
import xml.etree.ElementTree as ET
import zipfile

import pytest

from lanternquill import _native

FILES = sorted(glob.glob(os.path.expanduser(
    os.environ.get("LQ_BENCH_DOCX_DIR", "~/.cache/lanternquill-bench/docx") + "/files/*.docx")))
SVG = "{http://www.w3.org/2000/svg}"
WORD = re.compile(r"\w+")
TOKEN = re.compile(r"<(?:\w+:)?t(?:\s[^>]*)?>(.*?)</(?:\w+:)?t>|<(?:\w+:)?(?:tab|br|cr)\b[^>]*/>|</(?:\w+:)?p>",
                   re.DOTALL)


def document_words(path):
    with zipfile.ZipFile(path) as z:
        xml = z.read("word/document.xml").decode("utf-8", "replace")
    return set(WORD.findall("".join(html.unescape(m.group(1)) if m.group(1) is not None else " "
                                    for m in TOKEN.finditer(xml)).lower()))


@pytest.mark.skipif(not FILES, reason="run bench/fetch_docx.sh to fetch the real DOCX files")
@pytest.mark.parametrize("path", FILES, ids=[os.path.basename(f) for f in FILES])
def test_real_docx_keeps_every_word(tmp_path, path):
    report = json.loads(_native._convert_json(path, str(tmp_path / "out")))
    assert report["page_count"] >= 1
    words = set()
    for page in report["pages"]:
        root = ET.parse(tmp_path / "out" / page["svg"]).getroot()
        for node in root.iter(SVG + "text"):
            line = "".join((t.text or "") if t.get("baseline-shift", "0") == "0" else f" {t.text or ''} "
                           for t in node.iter(SVG + "tspan"))
            words.update(WORD.findall(line.lower()))
    assert sorted(document_words(path) - words) == []
