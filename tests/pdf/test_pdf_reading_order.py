"""The text layer over outlined strings reads in the page's reading order, whatever order the
content stream draws the strings in: physical lines from the top down, a line's pieces from
the left (a margin note before its line, a superscript drawn late inside its line), two
columns of body text one after the other, a table drawn row by row by its rows. What is
drawn stays where it is: the outlines keep the stream's order, and each text node stands on
its outline. The PostScript and EPS twins (pdftops of the same page) read alike."""

import json
import os
import shutil
import subprocess
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from pdf_builder import PdfBuilder, ref
from svg_glyph_runs import page_matrix, text_outlines
from test_pdf_glyph_outlines import DEJAVU, convert, require

SVG = "{http://www.w3.org/2000/svg}"
# The tools a test runs are not ours: under the sanitizer run they go without its runtime.
TOOL_ENV = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")}


def show(x, y, text, size=10):
    return f"BT /F1 {size} Tf {x} {y} Td ({text}) Tj ET\n".encode()


def page_pdf(content):
    """A letter page whose F1 is DejaVu Sans embedded (every code 600 units wide), drawn as
    outlines, and whose F2 is Helvetica, not embedded, drawn as text that paints."""
    pdf = PdfBuilder()
    program = pdf.stream(require(DEJAVU))
    descriptor = pdf.add(f"<< /Type /FontDescriptor /FontName /QZXWVU+Lanternish /Flags 32 /FontFile2 {ref(program)} >>")
    font = pdf.add(f"<< /Type /Font /Subtype /TrueType /BaseFont /QZXWVU+Lanternish /FirstChar 32 /LastChar 126 "
                   f"/Widths [{' '.join(['600'] * 95)}] /FontDescriptor {ref(descriptor)} >>")
    shown = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    pdf.page(content, media_box=(0, 0, 612, 792), resources=f"<< /Font << /F1 {ref(font)} /F2 {ref(shown)} >> >>")
    return pdf.build()


LEFT = [f"left column line {n} reads on" for n in "abcdefgh"]
RIGHT = [f"right column line {n} reads on" for n in "abcdefgh"]
# Lines of a paragraph set across the page, below the columns.
BODY = ["body paragraph first line set across the whole width of the page",
        "body second line set across the page and its energy equals mc",
        "body third line set across the page ends the paragraph"]


def columns_page():
    """Footer first, then the title, the two columns (left then right, as a column layout
    draws them), a body paragraph whose margin note and superscript are drawn last."""
    content = show(250, 30, "page footer")
    content += show(50, 740, "title of the page")
    content += b"".join(show(50, 700 - 14 * i, line) for i, line in enumerate(LEFT))
    content += b"".join(show(330, 700 - 14 * i, line) for i, line in enumerate(RIGHT))
    content += show(100, 500, BODY[0])
    content += show(100, 486, BODY[1])
    content += show(100, 472, BODY[2])
    content += show(20, 500, "note")
    content += show(100 + 6 * len(BODY[1]), 490, "squared", 6)
    expected = ["title of the page", *LEFT, *RIGHT, "note", BODY[0], BODY[1], "squared", BODY[2], "page footer"]
    return content, expected


def table_page():
    """Two columns of cells drawn row by row: the rows are read whole."""
    content = b""
    expected = []
    for i in range(8):
        cells = [f"name of row {i} cell", f"value of row {i} cell"]
        content += show(50, 700 - 14 * i, cells[1].replace("value", "first"))
        content += show(330, 700 - 14 * i, cells[1])
        expected += [cells[1].replace("value", "first"), cells[1]]
    return content, expected


def layer_in_order(svg):
    root = ET.fromstring(svg)
    return ["".join(t.itertext()).strip() for t in root.iter(SVG + "text")
            if t.get("data-content-kind") == "text-layer"]


def words(texts):
    return [w for t in texts for w in t.split()]


@pytest.mark.parametrize("page", [columns_page, table_page], ids=["columns", "table"])
def test_layer_reads_in_reading_order(tmp_path, page):
    content, expected = page()
    svg, _ = convert(tmp_path, page_pdf(content))
    assert words(layer_in_order(svg)) == words(expected)


def test_outlines_keep_their_order_and_each_text_stands_on_its_outline(tmp_path):
    content, _ = columns_page()
    svg, _ = convert(tmp_path, page_pdf(content))
    root = ET.fromstring(svg)
    outlines = text_outlines(root)
    # Drawn as the stream draws them: the footer first, the superscript last.
    assert [o.text for o in outlines][:2] == ["page footer", "title of the page"]
    assert outlines[-1].text == "squared"
    texts = {t.get("id"): t for t in root.iter(SVG + "text") if t.get("data-content-kind") == "text-layer"}
    for outline in outlines:
        text = texts[outline.element.get("id") + "-t"]
        at, groups = page_matrix(root, text)
        drawn_at, _ = page_matrix(root, outline.element)
        assert groups[0] == "text-layer"
        assert at[4:] == pytest.approx(drawn_at[4:], abs=0.01)


@pytest.mark.parametrize("kind", ["-eps", "-level3"])
def test_postscript_twin_reads_alike(tmp_path, kind):
    if not shutil.which("pdftops"):
        pytest.skip("pdftops is not installed (scripts/debian-packages-test.txt)")
    content, expected = columns_page()
    source = tmp_path / "page.pdf"
    source.write_bytes(page_pdf(content))
    target = tmp_path / ("page.eps" if kind == "-eps" else "page.ps")
    subprocess.run(["pdftops", kind, str(source), str(target)], env=TOOL_ENV, check=True)
    report = json.loads(_native._convert_json(str(target), str(tmp_path / "out")))
    svgs = [(tmp_path / "out" / page["svg"]).read_text() for page in report["pages"]]
    # The font's own advances differ from the page's widths, so letters stand apart: the
    # letters' order is what counts here.
    assert "".join(layer_in_order(svgs[0])).replace(" ", "") == "".join(expected).replace(" ", "")


def test_layer_reads_in_its_place_among_text_that_paints(tmp_path):
    """Outlined lines with a line in a font that is not embedded (text that paints, which
    stays where it is drawn) drawn after them between them: the page's text elements read
    top down, and each layer text still follows its own outline."""
    content = show(50, 700, "first line outlined") + show(50, 672, "third line outlined")
    content += b"BT /F2 10 Tf 50 686 Td (second line shown) Tj ET\n"
    svg, _ = convert(tmp_path, page_pdf(content))
    root = ET.fromstring(svg)
    elements = list(root.iter())
    texts = [t for t in root.iter(SVG + "text")]
    assert ["".join(t.itertext()).strip() for t in texts] == [
        "first line outlined", "second line shown", "third line outlined"]
    for outline in text_outlines(root):
        layer = next(t for t in texts if t.get("id") == outline.element.get("id") + "-t")
        assert elements.index(layer) > elements.index(outline.element)
