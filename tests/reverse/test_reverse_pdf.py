"""The pdf target: pages of exact size drawn as vectors, text as text in embedded fonts, a
picture only for what vectors cannot draw, and a file that qpdf accepts."""

import json
import re
import shutil
import subprocess
import zlib

import pytest

from lanternquill import _native
from reverse_helpers import OPAQUE, reverse, svg_page, write
from svg_glyph_runs import layer_texts

HELLO = '<svg xmlns="http://www.w3.org/2000/svg" width="200" height="50">' \
        '<text x="10" y="30" font-size="20">Hello world</text></svg>'
# A 1 x 1 red PNG.
RED_PNG = ("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC")


def pdf_of(tmp_path, pages, name="out.pdf"):
    folder = tmp_path / "pages"
    folder.mkdir()
    for i, page in enumerate(pages, 1):
        write(folder / f"page-{i:04d}.svg", page)
    reverse(folder, tmp_path / name)
    return tmp_path / name


def content(data):
    """Every Flate stream of the file, decompressed and joined (content streams among them)."""
    out = b""
    for m in re.finditer(rb"/Filter /FlateDecode[^>]*>>\s*stream\r?\n", data):
        try:
            out += zlib.decompressobj().decompress(data[m.end():]) + b"\n"
        except zlib.error:
            pass
    return out


def media_boxes(data):
    return [tuple(float(v) for v in m.group(1).split())
            for m in re.finditer(rb"/MediaBox \[\s*([-\d. ]+?)\s*\]", data)]


def image_count(data):
    """Pictures in the file, not counting the soft masks that give them their alpha."""
    return len(re.findall(rb"/Subtype /Image", data)) - len(re.findall(rb"/SMask \d+ 0 R", data))


def qpdf_check(path):
    if shutil.which("qpdf") is None:
        pytest.skip("qpdf is not installed")
    result = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "No syntax or stream encoding errors found" in result.stdout


def words_read_back(tmp_path, pdf):
    """The page text our own PDF reader finds in the written file (the text layer over its
    text outlines carries the words they draw), and pdftotext's where it is installed."""
    out = tmp_path / "back"
    _native._convert_json(str(pdf), str(out))
    svg = (out / "page-0001.svg").read_text()
    ours = " ".join(layer_texts(svg))
    peer = None
    if shutil.which("pdftotext"):
        peer = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True).stdout.split()
    return ours, peer


class TestPdfVectors:
    def test_text_is_text_in_an_embedded_font(self, tmp_path):
        pdf = pdf_of(tmp_path, [HELLO])
        data = pdf.read_bytes()
        assert data.startswith(b"%PDF-")
        assert image_count(data) == 0
        assert re.search(rb"/FontFile[23]? \d+ 0 R", data), "the font is not embedded"
        assert b"BT" in content(data) and b"Tf" in content(data)
        ours, peer = words_read_back(tmp_path, pdf)
        assert "Hello world" in ours
        if peer is not None:
            assert peer == ["Hello", "world"]
        assert media_boxes(data) == [(0, 0, 150, 37.5)]
        qpdf_check(pdf)

    def test_pages_keep_their_exact_sizes_in_order(self, tmp_path):
        pdf = pdf_of(tmp_path, [svg_page("612pt", "792pt", OPAQUE), svg_page("300pt", "200pt", OPAQUE),
                                svg_page("595.2756pt", "841.8898pt", OPAQUE)])
        data = pdf.read_bytes()
        assert b"/Count 3" in data
        boxes = media_boxes(data)
        assert boxes[:2] == [(0, 0, 612, 792), (0, 0, 300, 200)]
        assert boxes[2][2] == pytest.approx(595.2756, abs=1e-3)
        assert boxes[2][3] == pytest.approx(841.8898, abs=1e-3)
        qpdf_check(pdf)

    def test_shapes_and_translucency_are_vectors(self, tmp_path):
        body = OPAQUE + '<circle cx="100" cy="50" r="20" fill="red" opacity="0.5"/>' \
                        '<path d="M 10 10 L 60 10 L 35 40 Z" fill="none" stroke="#00ff00" stroke-width="4"/>'
        pdf = pdf_of(tmp_path, [svg_page("200", "100", body)])
        data = pdf.read_bytes()
        assert image_count(data) == 0
        ops = content(data)
        assert b"0.2 0.4 0.8 rg" in ops and b"re f" in ops
        assert b"0 1 0 RG" in ops and re.search(rb"\bS\b", ops)
        # The circle's opacity is an alpha in the graphics state, not a picture.
        assert re.search(rb"/ca 0\.50\d*", data)
        qpdf_check(pdf)

    @pytest.mark.parametrize("body, images", [
        # A blur cannot be drawn as vectors: it becomes a picture, the text beside it stays text.
        ('<filter id="b"><feGaussianBlur stdDeviation="3"/></filter>'
         '<rect x="20" y="20" width="60" height="40" fill="blue" filter="url(#b)"/>', 1),
        # An embedded picture stays a picture.
        (f'<image x="20" y="20" width="40" height="40" href="data:image/png;base64,{RED_PNG}"/>', 1),
        ('<rect x="20" y="20" width="60" height="40" fill="blue"/>', 0),
    ], ids=["filter", "embedded-picture", "plain"])
    def test_a_picture_only_where_vectors_cannot_draw(self, tmp_path, body, images):
        pdf = pdf_of(tmp_path, [svg_page("200", "100", body + '<text x="100" y="80">Caption</text>')])
        data = pdf.read_bytes()
        assert image_count(data) == images
        ours, _ = words_read_back(tmp_path, pdf)
        assert "Caption" in ours
        qpdf_check(pdf)

    @pytest.mark.parametrize("body, images", [
        # Past the raster budget a page with a filter is one picture at the raster fallback's
        # size (4096 pixels a side), not filter pictures at one pixel a point.
        ('<filter id="b"><feGaussianBlur stdDeviation="5"/></filter>'
         '<rect width="100%" height="100%" fill="red" filter="url(#b)"/>', 1),
        # Without filters, masks or patterns any page stays vectors.
        ('<rect width="100%" height="100%" fill="red"/><text x="10" y="30">Caption</text>', 0),
    ], ids=["filter", "plain"])
    def test_pages_past_the_raster_budget(self, tmp_path, body, images):
        pdf = pdf_of(tmp_path, [svg_page("100in", "80in", body)])
        data = pdf.read_bytes()
        assert media_boxes(data) == [(0, 0, 7200, 5760)]
        assert image_count(data) == images
        if images:
            assert b"/Width 4096" in data
        else:
            assert "Caption" in words_read_back(tmp_path, pdf)[0]
        qpdf_check(pdf)

    def test_same_pages_give_the_same_file(self, tmp_path):
        (tmp_path / "a").mkdir()
        (tmp_path / "b").mkdir()
        first = pdf_of(tmp_path / "a", [HELLO])
        second = pdf_of(tmp_path / "b", [HELLO])
        assert first.read_bytes() == second.read_bytes()
        assert b"/CreationDate" not in first.read_bytes()

    def test_report(self, tmp_path):
        source = write(tmp_path / "in.svg", HELLO)
        report = reverse(source, tmp_path / "out.pdf")
        assert report["page_count"] == 1
        assert report["warnings"] == ["SVG pages were written into a PDF document with exact page dimensions, as "
                                      "vector shapes and text in embedded fonts"]
        json.loads(report["_text"])
