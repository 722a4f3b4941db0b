"""The pdf target: page objects, sizes, soft masks and a file that qpdf accepts."""

import re
import shutil
import subprocess
import zlib

import pytest

from reverse_helpers import OPAQUE, reverse, svg_page, write


def objects(data):
    """Object number -> (dictionary text, stream bytes or None)."""
    out = {}
    for m in re.finditer(rb"(\d+) 0 obj\n(<<.*?>>)(\nstream\n|\nendobj)", data, re.S):
        number = int(m.group(1))
        dictionary = m.group(2).decode("latin-1")
        stream = None
        if m.group(3) == b"\nstream\n":
            length = int(re.search(r"/Length (\d+)", dictionary).group(1))
            start = m.end()
            stream = data[start:start + length]
        out[number] = (dictionary, stream)
    return out


def pdf_of(tmp_path, pages, name="out.pdf"):
    folder = tmp_path / "pages"
    folder.mkdir()
    for i, page in enumerate(pages, 1):
        write(folder / f"page-{i:04d}.svg", page)
    reverse(folder, tmp_path / name)
    return (tmp_path / name).read_bytes()


def qpdf_check(path):
    if shutil.which("qpdf") is None:
        pytest.skip("qpdf is not installed")
    result = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "No syntax or stream encoding errors found" in result.stdout


class TestPdfPages:
    def test_two_opaque_pages(self, tmp_path):
        data = pdf_of(tmp_path, [svg_page("612pt", "792pt", OPAQUE), svg_page("300pt", "200pt", OPAQUE)])
        assert data.startswith(b"%PDF-1.4\n%\xbb\xad\xc0\xde\n")
        objs = objects(data)
        assert objs[1][0] == "<< /Type /Pages /Kids [4 0 R 7 0 R] /Count 2 >>"
        assert objs[4][0] == ("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Contents 3 0 R "
                              "/Resources << /XObject << /Im1 2 0 R >> >> >>")
        assert objs[7][0].startswith("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 300 200] /Contents 6 0 R")
        assert objs[3][1] == b"q 612.00 0 0 792.00 0 0 cm /Im1 Do Q\n"
        assert objs[6][1] == b"q 300.00 0 0 200.00 0 0 cm /Im1 Do Q\n"
        image, stream = objs[2]
        assert image.startswith("<< /Type /XObject /Subtype /Image /Width 816 /Height 1056 /ColorSpace /DeviceRGB "
                                "/BitsPerComponent 8 /Filter /FlateDecode /Length ")
        assert "/SMask" not in image
        pixels = zlib.decompress(stream)
        assert len(pixels) == 816 * 1056 * 3 and pixels[:3] == bytes([0x33, 0x66, 0xCC])
        assert objs[8][0] == "<< /Type /Catalog /Pages 1 0 R >>"
        assert b"trailer\n<< /Size 9 /Root 8 0 R >>" in data
        qpdf_check(tmp_path / "out.pdf")

    def test_transparent_page_gets_a_soft_mask(self, tmp_path):
        data = pdf_of(tmp_path, [svg_page("30pt", "15pt", '<circle cx="20" cy="10" r="5" fill="red"/>')])
        objs = objects(data)
        mask, mask_stream = objs[2]
        assert mask.startswith("<< /Type /XObject /Subtype /Image /Width 40 /Height 20 /ColorSpace /DeviceGray "
                               "/BitsPerComponent 8 /Filter /FlateDecode /Length ")
        alpha = zlib.decompress(mask_stream)
        assert len(alpha) == 40 * 20 and alpha[0] == 0 and max(alpha) == 255
        assert "/SMask 2 0 R /Length" in objs[3][0]
        assert objs[5][0].startswith("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 30 15] /Contents 4 0 R")
        assert objs[1][0] == "<< /Type /Pages /Kids [5 0 R] /Count 1 >>"
        qpdf_check(tmp_path / "out.pdf")

    def test_fractional_page_size(self, tmp_path):
        data = pdf_of(tmp_path, [svg_page("595.2756pt", "841.8898pt", OPAQUE)])
        objs = objects(data)
        assert objs[3][1] == b"q 595.28 0 0 841.89 0 0 cm /Im1 Do Q\n"
        assert "/MediaBox [0 0 595.2756 841.8898]" in objs[4][0]
        assert "/Width 794 /Height 1123" in objs[2][0]
        qpdf_check(tmp_path / "out.pdf")
