"""Embedded glyphs drawn by reference: a page defines each glyph of a font program once and
every filled string places it with a use, and the text a document draws as outlines has an
output budget that grows with its input. The recipe of a 10 KB PDF whose twelve pages each
show the same two hundred glyphs five thousand times converts in a process of its own, its
output bytes and peak (VmHWM) read there."""

import json
import os
import re
import subprocess
import sys

import pytest

from glyph_reuse_pdf import add_font, available, glyph_reuse_pdf
from lanternquill import _native
from pdf_builder import PdfBuilder, ref
from svg_glyph_runs import text_outlines

pytestmark = pytest.mark.skipif(not available(), reason="needs fontTools and fonts-dejavu-core")

CHILD = r"""
import json, os, shutil, sys
from lanternquill import _native

def peak_mib():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024

source, out = sys.argv[1], sys.argv[2]
os.makedirs(out)
before = peak_mib()
result = {}
try:
    result["pages"] = json.loads(_native._convert_json(source, out))["page_count"]
except Exception as e:
    result["error"] = f"{type(e).__name__}: {e}"
result["peak_over_import_mib"] = peak_mib() - before
result["output_bytes"] = sum(os.path.getsize(os.path.join(out, n)) for n in os.listdir(out))
shutil.rmtree(out)  # some hundred MB: not left for the temporary folders pytest keeps
print(json.dumps(result))
"""

PAGE_BUDGET = 256 << 20
SANITIZED = "ASAN_OPTIONS" in os.environ


def convert_alone(tmp_path, data):
    source = tmp_path / "reuse.pdf"
    source.write_bytes(data)
    done = subprocess.run([sys.executable, "-c", CHILD, str(source), str(tmp_path / "out")],
                          capture_output=True, text=True, timeout=600, env=os.environ)
    assert done.returncode == 0, done.stderr[-2000:]
    return json.loads(done.stdout)


def test_one_page_of_a_million_glyphs_defines_its_glyph_once(tmp_path):
    data = glyph_reuse_pdf(pages=1)
    result = convert_alone(tmp_path, data)
    assert result == {**result, "pages": 1}
    # A use of about forty bytes a glyph; the outline once (a path each was 220 MB).
    assert result["output_bytes"] < 60_000_000
    if not SANITIZED:
        assert result["peak_over_import_mib"] < 150


def test_twelve_pages_of_a_ten_kilobyte_file_end_at_the_outline_budget(tmp_path):
    data = glyph_reuse_pdf(pages=12)
    assert len(data) < 12_000
    result = convert_alone(tmp_path, data)
    budget = PAGE_BUDGET + 256 * len(data)
    assert "pages" not in result
    assert re.fullmatch(r"ValueError: safety limit exceeded: PDF text drawn as glyph outlines exceeds "
                        rf"{budget} bytes at page \d+", result["error"]), result["error"]
    # What was written before the limit stays within one page budget (12 pages were 2.6 GB).
    assert result["output_bytes"] <= budget
    if not SANITIZED:
        assert result["peak_over_import_mib"] < 150


def font_page(content):
    """One page of the recipe's font (glyphs A, B and space) showing `content`."""
    pdf = PdfBuilder()
    font = add_font(pdf)
    pattern = pdf.add(b"<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
                      b"/Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] "
                      b"/C1 [0 0 1] /N 1 >> >> >>")
    pdf.page(content, media_box=(0, 0, 200, 100),
             resources=f"<< /Font << /F1 {ref(font)} >> /Pattern << /P1 {ref(pattern)} >> >>")
    return pdf.build()


def glyph_defs(svg):
    return re.findall(r'<path id="pdf-glyph-1-\d+"', svg)


# (content, glyph outlines defined, uses, outlined strings drawn as path data)
CASES = {
    # Filled with a colour: by reference, A and B once each, whatever the size or the string.
    "fill, two sizes": (b"BT /F1 20 Tf 10 40 Td (ABBA) Tj /F1 9 Tf 0 -20 Td (BAB) Tj ET", 2, 7, 0),
    "fill, joined strings": (b"BT /F1 12 Tf 10 40 Td (AB) Tj (BA) Tj [(A) -200 (B)] TJ ET", 2, 6, 0),
    # Spaces draw nothing and define nothing.
    "fill with spaces": (b"BT /F1 12 Tf 10 40 Td (A   A) Tj ET", 1, 2, 0),
    # A stroke's width would scale with each use: path data.
    "stroke": (b"BT /F1 12 Tf 1 Tr 10 40 Td (ABA) Tj ET", 0, 0, 1),
    "fill and stroke": (b"BT /F1 12 Tf 2 Tr 10 40 Td (ABA) Tj ET", 0, 0, 1),
    # A shading would move with each glyph: path data.
    "pattern fill": (b"/Pattern cs /P1 scn BT /F1 12 Tf 10 40 Td (ABA) Tj ET", 0, 0, 1),
}


@pytest.mark.parametrize("content, defined, uses, paths", CASES.values(), ids=CASES.keys())
def test_glyphs_by_reference_only_where_a_use_paints_as_the_path(tmp_path, content, defined, uses, paths):
    source = tmp_path / "page.pdf"
    source.write_bytes(font_page(content))
    out = tmp_path / "out"
    out.mkdir()
    _native._convert_json(str(source), str(out))
    page = (out / "page-0001.svg").read_text()
    assert len(glyph_defs(page)) == defined
    assert page.count("<use ") == uses
    outlines = text_outlines(page)
    assert sum(1 for o in outlines if o.uses == 0) == paths
    assert all(o.get("d") for o in outlines)
