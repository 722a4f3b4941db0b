"""HTML files converted end to end: the block layout of headings, paragraphs, lists,
preformatted text, tables, rules and local PNG and JPEG images as page files, the notices of
remote and unresolved images, pagination and its page limit, and the errors Python sees."""

import json
import os
import socket
import struct
import xml.etree.ElementTree as ET
import zlib

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"

EXTERNAL = "external image resources are not fetched"
OUTSIDE = "image paths outside the input directory or with unsupported URI schemes were omitted"
LAYOUT = "HTML image layout, CSS sizing, and inline wrapping are approximated as centered flow blocks"
UNRESOLVED = "HTML image source was omitted because it was not a validated embedded image resource"


def png(width, height):
    """An 8-bit greyscale PNG of the given size, every pixel mid-grey."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\x00" + b"\x80" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def jpeg(width, height):
    """A baseline greyscale JPEG whose blocks are all flat: one-code Huffman tables where
    every block is a zero DC difference followed by end-of-block."""
    def segment(marker, data):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(data) + 2) + data
    one_code = bytes([1] + [0] * 15) + b"\x00"  # one code of length 1, for symbol 0
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    bits = "00" * blocks
    bits += "1" * (-len(bits) % 8)
    scan = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    return (b"\xff\xd8"
            + segment(0xDB, b"\x00" + b"\x01" * 64)
            + segment(0xC0, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
            + segment(0xC4, b"\x00" + one_code)
            + segment(0xC4, b"\x10" + one_code)
            + segment(0xDA, b"\x01\x01\x00\x00\x3f\x00")
            + scan.replace(b"\xff", b"\xff\x00") + b"\xff\xd9")


def convert(tmp_path, html, name="doc.html", **options):
    source = tmp_path / name
    source.write_text(html, encoding="utf-8") if isinstance(html, str) else source.write_bytes(html)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [ET.fromstring((out / page["svg"]).read_bytes()) for page in report["pages"]]
    return report, pages


def content(page):
    """The page's drawn elements after the writer's background rectangle, by id."""
    return [el for el in page if el.tag in (SVG + "path", SVG + "text", SVG + "image")]


def text_of(el):
    return "".join(t.text or "" for t in el.iter(SVG + "tspan"))


DOCUMENT = """<!DOCTYPE html>
<html><head><title>Ignored</title><script>alert(1)</script></head>
<body>
<h1>Quarterly report</h1>
<p>Revenue grew in <b>every</b> region.</p>
<ol><li>North</li><li>South</li></ol>
<pre>total = 3</pre>
<table><tr><th>Region</th><th>Units</th></tr><tr><td>North</td><td>12</td></tr></table>
<hr>
<img src="chart.png" alt="Chart"><img src="photo.jpg">
<img src="https://example.com/logo.png" alt="Logo">
</body></html>
"""


class TestDocument:
    def test_blocks_ids_positions_and_roles(self, tmp_path):
        (tmp_path / "chart.png").write_bytes(png(200, 100))
        (tmp_path / "photo.jpg").write_bytes(jpeg(24, 16))
        report, pages = convert(tmp_path, DOCUMENT)
        assert report["source_format"] == "html"
        assert report["page_count"] == 1
        assert report["warnings"] == []
        assert report["pages"][0]["warnings"] == [EXTERNAL, LAYOUT, UNRESOLVED]
        page = pages[0]
        assert page.get("data-source-format") == "html-page"
        assert page.get("width") == "595pt" and page.get("height") == "842pt"

        drawn = content(page)
        ids = [el.get("id") for el in drawn]
        assert ids == ["page_bg_1", "heading_1_1", "p_1_2", "li_1_3", "li_1_4", "code_bg_1_5", "code_1_6",
                       "tbl_hdr_bg_1_7", "tbl_hdr_txt_1_8", "tbl_hdr_txt_1_9", "tbl_row_bg_1_10",
                       "tbl_cell_1_11", "tbl_cell_1_12", "hr_1_13", "document_image_1_14",
                       "document_image_1_15", "p_1_16"]
        by_id = {el.get("id"): el for el in drawn}

        heading = by_id["heading_1_1"]
        assert (heading.get("x"), heading.get("y")) == ("54", "96.7")
        assert heading.get("data-semantic-role") == "heading-1"
        assert text_of(heading) == "Quarterly report"
        assert text_of(by_id["p_1_2"]) == "Revenue grew in every region."
        assert by_id["p_1_2"].get("y") == "127.35"
        assert [text_of(by_id[i]) for i in ("li_1_3", "li_1_4")] == ["1. North", "2. South"]
        assert by_id["li_1_4"].get("data-semantic-role") == "list-item"
        assert by_id["code_bg_1_5"].get("d") == "M 54.00,182.00 h 487.00 v 30.00 h -487.00 Z"
        assert (by_id["code_1_6"].get("x"), by_id["code_1_6"].get("y")) == ("64", "198.5")
        assert by_id["code_1_6"].get("data-semantic-role") == "code"
        assert by_id["tbl_hdr_bg_1_7"].get("d") == "M 54.00,232.00 h 487.00 v 26.00 h -487.00 Z"
        units = by_id["tbl_hdr_txt_1_9"]
        assert (units.get("x"), units.get("text-anchor"), units.get("data-semantic-role")) == (
            "533", "end", "table-header")
        assert by_id["tbl_cell_1_12"].get("y") == "273.6"
        assert by_id["tbl_cell_1_12"].get("data-semantic-role") == "table-cell"
        assert by_id["hr_1_13"].get("d") == "M 54.00,304.00 h 487.00"

        chart = by_id["document_image_1_14"]
        assert chart.get("href").startswith("data:image/png;base64,iVBORw0KGgo")
        assert [chart.get(k) for k in ("x", "y", "width", "height")] == ["197.5", "316", "200", "100"]
        assert chart.get("aria-label") == "Chart"
        assert chart.get("data-semantic-role") == "document:image"
        photo = by_id["document_image_1_15"]
        assert photo.get("href").startswith("data:image/jpeg;base64,/9j/")
        assert [photo.get(k) for k in ("x", "y", "width", "height")] == ["285.5", "428", "24", "16"]
        assert photo.get("aria-label") == "Embedded HTML image"
        assert text_of(by_id["p_1_16"]) == "[Image omitted: Logo]"
        assert by_id["p_1_16"].get("y") == "465.35"

    def test_images_outside_the_folder_are_not_embedded(self, tmp_path):
        folder = tmp_path / "doc"
        folder.mkdir()
        (tmp_path / "secret.png").write_bytes(png(2, 2))
        (folder / "link.png").symlink_to(tmp_path / "secret.png")
        html = ('<p>x</p><img src="../secret.png" alt="up"><img src="link.png" alt="link">'
                '<img src="data:image/png;base64,AAAA"><img src="/etc/passwd">')
        report, pages = convert(folder, html)
        assert report["pages"][0]["warnings"] == [OUTSIDE, UNRESOLVED]
        assert [text_of(el) for el in content(pages[0])[1:]] == ["x", "[Image omitted: up]", "[Image omitted: link]"]
        assert all(el.tag != SVG + "image" for el in pages[0])


class TestRemoteReferences:
    def test_no_connection_is_made(self, tmp_path):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as server:
            server.bind(("127.0.0.1", 0))
            server.listen(8)
            server.setblocking(False)
            port = server.getsockname()[1]
            html = (f'<p>remote</p><img src="http://127.0.0.1:{port}/a.png" alt="A">'
                    f'<img srcset="http://127.0.0.1:{port}/b.png 2x"><img src="//127.0.0.1:{port}/c.png">')
            report, pages = convert(tmp_path, html)
            # A connection attempt would sit completed in the listen queue by now.
            with pytest.raises(BlockingIOError):
                server.accept()
        assert report["pages"][0]["warnings"] == [
            EXTERNAL, UNRESOLVED, "HTML srcset uses its first candidate; responsive source selection is approximated"]
        assert [text_of(el) for el in content(pages[0])[1:]] == ["remote", "[Image omitted: A]"]


class TestPagination:
    HTML = "".join(f"<p>paragraph {i}</p>\n" for i in range(60))

    def test_long_document_pages(self, tmp_path):
        report, pages = convert(tmp_path, self.HTML)
        assert report["page_count"] == 3
        assert [p["node_count"] for p in report["pages"]] == [29, 29, 5]
        assert [p.get("data-source-page") for p in pages] == ["1", "2", "3"]
        third = content(pages[2])
        assert [el.get("id") for el in third] == ["page_bg_3", "p_3_1", "p_3_2", "p_3_3", "p_3_4"]
        assert text_of(third[1]) == "paragraph 56"
        assert third[1].get("y") == "63.35"

    def test_page_limit(self, tmp_path):
        with pytest.raises(ValueError, match=r"^safety limit exceeded: the HTML conversion needs more pages than max_pages allows \(2\)$"):
            convert(tmp_path, self.HTML, max_pages=2)

    def test_exactly_at_the_limit(self, tmp_path):
        report, _ = convert(tmp_path, self.HTML, max_pages=3)
        assert report["page_count"] == 3


class TestErrors:
    def test_not_utf8_is_read_as_windows_1252(self, tmp_path):
        # A browser shows the byte as Windows-1252; so does the reader, with a notice.
        report, pages = convert(tmp_path, b"<p>\xff</p>")
        assert "\u00ff" in "".join(pages[0].itertext())
        assert report["pages"][0]["warnings"] == ["HTML file is not valid UTF-8; it was read as Windows-1252"]

    def test_malformed_document_is_read_as_tag_soup(self, tmp_path):
        # A browser shows it; so does the reader (tests/html/test_tag_soup.py has the forms).
        report, _ = convert(tmp_path, "<p><b>x</p>")
        assert report["page_count"] == 1

    def test_event_budget(self, tmp_path):
        with pytest.raises(ValueError, match="^safety limit exceeded: HTML image source scan exceeds 3 parser events$"):
            convert(tmp_path, "<p>a</p>", max_xml_events=3)

    def test_nothing_to_draw(self, tmp_path):
        with pytest.raises(ValueError, match="^invalid input: HTML contains no renderable content$"):
            convert(tmp_path, "<html><head><style>p {}</style></head><body>  </body></html>")

    def test_list_nesting_limit(self, tmp_path):
        html = "<ul>" * 65 + "<li>x</li>" + "</ul>" * 65
        with pytest.raises(ValueError, match="^safety limit exceeded: HTML list nesting exceeds 64 levels$"):
            convert(tmp_path, html)


def noise_png(width, height):
    """An RGB PNG of random pixels: its data does not compress."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\x00" + os.urandom(width * 3) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


PICTURE_BUDGET = 134217728
PICTURE_NOTICE = "pictures beyond the document's embedding budget of 134217728 bytes were drawn as placeholders"


# One 1.9 MB picture named 2,000 times: every drawn copy is written again, so past the
# document's picture budget the copies are placeholders and the output stays near the budget
# (it was 4 GiB and a limit error).
@pytest.mark.parametrize("name, document", [
    ("many.html", "<html><body>" + '<p>x</p><img src="big.png">' * 2000 + "</body></html>"),
    ("many.md", "x\n\n![a](big.png)\n\n" * 2000),
])
def test_a_picture_named_many_times_is_held_to_the_document_budget(tmp_path, name, document):
    picture = noise_png(800, 800)
    (tmp_path / "big.png").write_bytes(picture)
    report, pages = convert(tmp_path, document, name=name)
    uri_bytes = len("data:image/png;base64,") + 4 * ((len(picture) + 2) // 3)
    drawn = sum(1 for page in pages for el in page.iter(SVG + "image"))
    placeholders = sum(1 for page in pages for el in page.iter(SVG + "path")
                       if el.get("id", "").startswith("document_image_placeholder"))
    assert drawn == PICTURE_BUDGET // uri_bytes
    assert drawn + placeholders == 2000
    assert PICTURE_NOTICE in report["pages"][-1]["warnings"]
    assert PICTURE_NOTICE not in report["pages"][0]["warnings"]
    written = sum(f.stat().st_size for f in (tmp_path / "out").iterdir())
    assert written < PICTURE_BUDGET + (8 << 20)
