"""The reverse dispatcher end to end: target choice, input collection, limits, the report,
the temporary file and the refusals."""

import gzip
import json
import os
import struct

import pytest

from lanternquill import _native
from imaging.imaging_case_helpers import png_file_pixels
from reverse_helpers import OPAQUE, leftovers, reverse, svg_page, write


def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", data[16:24])


class TestReport:
    def test_png_of_200_by_100_page(self, tmp_path):
        source = write(tmp_path / "in.svg", svg_page(body=OPAQUE))
        report = reverse(source, tmp_path / "out.png")
        size = os.path.getsize(source)
        assert report["_text"] == (
            '{"converter":"lanternquill","version":"2.0.0","source":"' + str(source) + '","output":"'
            + str(tmp_path / "out.png") + '","output_format":"png","page_count":1,"input_bytes":' + str(size)
            + ',"warnings":["SVG was rendered directly to a raster PNG image"]}')
        # 200 CSS pixels are 150 points, rendered at 4/3 pixel per point.
        assert png_size((tmp_path / "out.png").read_bytes()) == (200, 100)
        assert os.stat(tmp_path / "out.png").st_mode & 0o777 == 0o600
        assert leftovers(tmp_path) == []

    def test_second_run_is_refused_and_leaves_the_file(self, tmp_path):
        source = write(tmp_path / "in.svg", svg_page(body=OPAQUE))
        reverse(source, tmp_path / "out.png")
        before = (tmp_path / "out.png").read_bytes()
        with pytest.raises(ValueError) as info:
            reverse(source, tmp_path / "out.png")
        assert str(info.value) == f"invalid input: output already exists: {tmp_path / 'out.png'}"
        assert (tmp_path / "out.png").read_bytes() == before

    def test_existing_output_refused_before_the_input_is_looked_at(self, tmp_path):
        (tmp_path / "out.pdf").mkdir()
        with pytest.raises(ValueError, match="output already exists"):
            reverse(tmp_path / "missing.txt", tmp_path / "out.pdf", max_pages=0)

    def test_report_escapes_control_characters(self, tmp_path):
        source = write(tmp_path / "in\tput.svg", svg_page())
        text = _native._reverse_json(str(source), str(tmp_path / "o.datauri"))
        assert '"source":"' + str(tmp_path).replace("\\", "\\\\") + '/in\\tput.svg"' in text
        assert json.loads(text)["output_format"] == "datauri"

    @pytest.mark.parametrize("target, notice", [
        ("x.pdf", "SVG pages were written into a PDF document with exact page dimensions, as vector shapes and text in "
                  "embedded fonts"),
        # a page without text gives no table, and the notice says so
        ("x.md", "SVG drawing holds no text; the Markdown file is empty"),
        ("x.mmd", "SVG shapes and text were extracted into a graph structure; topology is approximated from "
                  "geometric elements"),
        ("x.tex", "SVG mathematical elements were reconstructed into LaTeX math expressions"),
        ("x.tsx", "SVG element structure was compiled into a React component"),
        ("x.vue", "SVG element structure was compiled into a Vue 3 component template"),
        ("x.datauri", "SVG was base64-encoded into a Data URI"),
        ("x.csv", "SVG chart elements and text were extracted into tabular CSV data"),
        ("x.icon", "SVG pages are embedded as vector images; original document semantics are not reconstructed"),
        ("x.webp", "SVG pages are embedded as vector images; original document semantics are not reconstructed"),
    ])
    def test_notice_per_target(self, tmp_path, target, notice):
        source = write(tmp_path / "in.svg", svg_page())
        assert reverse(source, tmp_path / target)["warnings"] == [notice]


class TestTargetChoice:
    @pytest.mark.parametrize("name, output_format", [
        ("Report.PDF", "pdf"), ("sales.chart.json", "csv"), ("deck.potx", "pptx"), ("a.DOTM", "docx"),
        ("b.xlam", "xlsx"), ("c.dio", "drawio"), ("d.gv", "dot"), ("e.puml", "mermaid"), ("f.txt", "markdown"),
        ("g.tab", "csv"), ("h.ltx", "tex"), ("i.htm", "html"), ("j.path", "pathdata"), ("k.svelte", "svelte"),
    ])
    def test_output_name_chooses_the_target(self, tmp_path, name, output_format):
        source = write(tmp_path / "in.svg", svg_page())
        assert reverse(source, tmp_path / name)["output_format"] == output_format

    @pytest.mark.parametrize("name, message", [
        ("notes.json", "unsupported input: output extension .json; expected PPTX, DOCX, XLSX, PDF, DRAWIO, DXF, "
                       "GCODE, GERBER, HPGL, EXCELLON, STL, OBJ, PLY, 3MF, STEP, IGES, MSH, VTK, DOT, MERMAID, MD, "
                       "CSV, TEX, JSX, TSX, VUE, SVELTE, PATH/ICON, DATAURI, PNG, HTML, or WEBP"),
        ("trailing.", "unsupported input: output extension .; expected PPTX"),
        (".docx", "invalid input: output has no file extension"),
        ("nodot", "invalid input: output has no file extension"),
    ])
    def test_refused_names(self, tmp_path, name, message):
        source = write(tmp_path / "in.svg", svg_page())
        with pytest.raises(ValueError) as info:
            reverse(source, tmp_path / name)
        assert str(info.value).startswith(message)

    def test_max_pages_zero_comes_before_the_extension(self, tmp_path):
        with pytest.raises(ValueError) as info:
            reverse(tmp_path / "missing.svg", tmp_path / "out.json", max_pages=0)
        assert str(info.value) == "invalid input: max_pages must be at least 1"

    def test_extension_is_checked_before_the_input(self, tmp_path):
        with pytest.raises(ValueError, match="output extension .json"):
            reverse(tmp_path / "missing.svg", tmp_path / "out.json")


class TestInputs:
    def test_upper_case_suffix_accepted_and_txt_refused(self, tmp_path):
        write(tmp_path / "page.SVG", svg_page())
        assert reverse(tmp_path / "page.SVG", tmp_path / "a.datauri")["page_count"] == 1
        write(tmp_path / "page.txt", svg_page())
        with pytest.raises(ValueError) as info:
            reverse(tmp_path / "page.txt", tmp_path / "b.datauri")
        assert str(info.value) == f"unsupported input: input {tmp_path / 'page.txt'}; expected an SVG file or directory"

    def test_compressed_page_is_its_svg(self, tmp_path):
        text = svg_page(body='<text x="0" y="10">Zipped</text>' + OPAQUE)
        write(tmp_path / "plain.svg", text)
        (tmp_path / "page.svgz").write_bytes(gzip.compress(text.encode(), mtime=0))
        for target in ("tex", "png", "datauri"):
            report = reverse(tmp_path / "page.svgz", tmp_path / f"zipped.{target}")
            reverse(tmp_path / "plain.svg", tmp_path / f"plain.{target}")
            assert report["input_bytes"] == len(text.encode())  # counted as the SVG it holds
            assert (tmp_path / f"zipped.{target}").read_bytes() == (tmp_path / f"plain.{target}").read_bytes()
        pages = tmp_path / "pages"
        pages.mkdir()
        write(pages / "a.svg", svg_page(body='<text x="0" y="10">A</text>'))
        (pages / "b.SVGZ").write_bytes(gzip.compress(svg_page(body='<text x="0" y="10">B</text>').encode(), mtime=0))
        assert reverse(pages, tmp_path / "both.tex")["page_count"] == 2
        assert (tmp_path / "both.tex").read_text() == "AB"

    @pytest.mark.parametrize("data, error, message", [
        (gzip.compress(svg_page(body=" " * 5000).encode(), mtime=0), ValueError,
         "safety limit exceeded: decompressed SVGZ input exceeds maximum bytes (4096)"),
        (gzip.compress(svg_page().encode(), mtime=0)[:-12], OSError, "invalid gzip data"),
    ], ids=["past the bound", "cut short"])
    def test_compressed_page_bounded_and_checked(self, tmp_path, data, error, message):
        (tmp_path / "page.svgz").write_bytes(data)
        with pytest.raises(error) as info:
            reverse(tmp_path / "page.svgz", tmp_path / "out.tex", max_input_bytes=4096)
        assert message in str(info.value)
        assert leftovers(tmp_path) == [] and not (tmp_path / "out.tex").exists()

    def test_directory_pages_in_name_order(self, tmp_path):
        pages = tmp_path / "pages"
        pages.mkdir()
        for name, word in [("b.svg", "B"), ("a.svg", "A"), ("c.SVG", "C")]:
            write(pages / name, svg_page(body=f'<text x="0" y="10">{word}</text>'))
        write(pages / "notes.txt", "not a page")
        write(pages / ".svg", svg_page(body='<text>hidden</text>'))
        (pages / "sub.svg").mkdir()
        report = reverse(pages, tmp_path / "out.tex")
        assert report["page_count"] == 3
        assert (tmp_path / "out.tex").read_text() == "ABC"

    def test_convert_output_directory_is_read_back(self, tmp_path):
        source = write(tmp_path / "table.csv", "name,qty\nbolt,4\n")
        _native._convert_json(str(source), str(tmp_path / "conv"))
        report = reverse(tmp_path / "conv", tmp_path / "back.csv")
        assert report["page_count"] == 1  # conversion.json is not a page
        assert (tmp_path / "back.csv").read_text() == "name,qty\nbolt,4\n"

    def test_directory_without_svg(self, tmp_path):
        (tmp_path / "empty").mkdir()
        with pytest.raises(ValueError) as info:
            reverse(tmp_path / "empty", tmp_path / "out.pdf")
        assert str(info.value) == f"invalid input: {tmp_path / 'empty'} contains no SVG files"

    def test_too_many_pages(self, tmp_path):
        (tmp_path / "many").mkdir()
        for i in range(3):
            write(tmp_path / "many" / f"{i}.svg", svg_page())
        with pytest.raises(ValueError) as info:
            reverse(tmp_path / "many", tmp_path / "out.pdf", max_pages=2)
        assert str(info.value) == "safety limit exceeded: SVG input has 3 pages; maximum is 2"

    def test_missing_input_is_an_os_error(self, tmp_path):
        with pytest.raises(OSError):
            reverse(tmp_path / "missing.svg", tmp_path / "out.pdf")

    def test_fifo_is_neither_file_nor_directory(self, tmp_path):
        os.mkfifo(tmp_path / "pipe.svg")
        with pytest.raises(ValueError) as info:
            reverse(tmp_path / "pipe.svg", tmp_path / "out.pdf")
        assert str(info.value) == f"invalid input: {tmp_path / 'pipe.svg'} is not a regular file or directory"

    def test_byte_budget_covers_all_pages(self, tmp_path):
        pages = tmp_path / "pages"
        pages.mkdir()
        filler = svg_page(body="<desc></desc>")
        text = filler[:-6] + " " * (600 - len(filler)) + "</svg>"
        assert len(text) == 600
        write(pages / "a.svg", text)
        write(pages / "b.svg", text)
        with pytest.raises(ValueError) as info:
            reverse(pages, tmp_path / "out.md", max_input_bytes=1000)
        assert str(info.value) == "safety limit exceeded: SVG input is 1200 bytes; maximum is 1000 bytes"
        assert reverse(pages / "a.svg", tmp_path / "one.md", max_input_bytes=1000)["input_bytes"] == 600


class TestPageChecks:
    def test_event_attribute_refused_by_the_sanitizer(self, tmp_path):
        source = write(tmp_path / "in.svg", svg_page(body='<rect width="5" height="5" onclick="alert(1)"/>'))
        with pytest.raises(ValueError) as info:
            reverse(source, tmp_path / "out.png")
        assert str(info.value).startswith("invalid input: ")
        assert "onclick" in str(info.value)
        assert not (tmp_path / "out.png").exists()
        assert leftovers(tmp_path) == []

    def test_external_image_left_out_unread(self, tmp_path):
        source = write(tmp_path / "in.svg", svg_page(body='<image href="file:///etc/passwd" width="5" height="5"/>'))
        report = reverse(source, tmp_path / "out.png")
        assert report["warnings"][-1] == ("1 external SVG reference(s) were left out; nothing is fetched: "
                                          "file:///etc/passwd")
        _, _, _, rows = png_file_pixels((tmp_path / "out.png").read_bytes())
        assert all(row[3::4] == bytes(len(row) // 4) for row in rows)

    @pytest.mark.parametrize("width, height, message", [
        ("0", "10", "invalid input: SVG root needs positive width/height or viewBox dimensions"),
        ("-5", "5", "invalid input: SVG root needs positive width/height or viewBox dimensions"),
        ("10", None, "invalid input: SVG root needs positive width/height or viewBox dimensions"),
    ])
    def test_page_without_size(self, tmp_path, width, height, message):
        source = write(tmp_path / "in.svg", svg_page(width, height))
        with pytest.raises(ValueError) as info:
            reverse(source, tmp_path / "out.md")
        assert str(info.value) == message

    @pytest.mark.parametrize("width, height", [(None, None), ("100%", "100%")])
    def test_page_of_no_size_is_800_by_600_pixels(self, tmp_path, width, height):
        source = write(tmp_path / "in.svg", svg_page(width, height, body=OPAQUE))
        reverse(source, tmp_path / "out.png")
        assert png_size((tmp_path / "out.png").read_bytes()) == (800, 600)

    @pytest.mark.parametrize("width, body", [
        # A file of font definitions: nothing outside them is drawn.
        (None, '<defs><font horiz-adv-x="500"><font-face font-family="F" units-per-em="1000"/>'
               '<glyph unicode="a" d="M0 0h10v10z"/></font></defs>'),
        (None, ""),
        ("100%", '<defs><rect width="5" height="5"/></defs><g><title>t</title></g>'),
    ])
    @pytest.mark.parametrize("output", ["out.png", "out.pdf", "out.webp"])
    def test_page_of_no_size_that_draws_nothing_is_refused(self, tmp_path, width, body, output):
        source = write(tmp_path / "in.svg", svg_page(width, width, body=body))
        with pytest.raises(ValueError) as info:
            reverse(source, tmp_path / output)
        assert str(info.value) == "invalid input: SVG root needs positive width/height or viewBox dimensions"
        assert not (tmp_path / output).exists()
        assert leftovers(tmp_path) == []

    def test_not_utf8_page_refused_by_text_writer(self, tmp_path):
        source = write(tmp_path / "in.svg", svg_page().encode())
        data = source.read_bytes().replace(b"</svg>", b"<desc>\xff</desc></svg>")
        source.write_bytes(data)
        with pytest.raises(ValueError):
            reverse(source, tmp_path / "out.md")
        assert not (tmp_path / "out.md").exists()
        assert leftovers(tmp_path) == []


class TestOutputPlace:
    def test_missing_parent_directories_are_created(self, tmp_path):
        source = write(tmp_path / "in.svg", svg_page())
        target = tmp_path / "a" / "b" / "out.md"
        reverse(source, target)
        assert target.exists() and os.stat(target).st_mode & 0o777 == 0o600

    def test_png_of_three_pages_writes_the_first(self, tmp_path):
        pages = tmp_path / "pages"
        pages.mkdir()
        write(pages / "1.svg", svg_page("30", "20", OPAQUE))
        write(pages / "2.svg", svg_page("60", "40", OPAQUE))
        write(pages / "3.svg", svg_page("90", "60", OPAQUE))
        report = reverse(pages, tmp_path / "out.png")
        assert report["page_count"] == 3
        assert png_size((tmp_path / "out.png").read_bytes()) == (30, 20)

    def test_later_broken_page_still_fails_a_png(self, tmp_path):
        pages = tmp_path / "pages"
        pages.mkdir()
        write(pages / "1.svg", svg_page("30", "20", OPAQUE))
        write(pages / "2.svg", svg_page("0", "20", OPAQUE))
        with pytest.raises(ValueError, match="SVG root needs positive"):
            reverse(pages, tmp_path / "out.png")
        assert not (tmp_path / "out.png").exists()
        assert leftovers(tmp_path) == []


class TestComponentName:
    @pytest.mark.parametrize("name, component", [
        ("my-icon.tsx", "MyIcon"), ("2d_chart.jsx", "Icon2dChart"), ("user-avatar_small.tsx", "UserAvatarSmall"),
        ("---.jsx", "Icon"), ("straße.jsx", "Straße"), ("ßig.jsx", "SSig"),
    ])
    def test_name_from_output_stem(self, tmp_path, name, component):
        source = write(tmp_path / "in.svg", svg_page())
        reverse(source, tmp_path / name)
        text = (tmp_path / name).read_text()
        assert f"export const {component}" in text and text.endswith(f"export default {component};\n")

    def test_output_name_cannot_add_code(self, tmp_path):
        source = write(tmp_path / "in.svg", svg_page())
        reverse(source, tmp_path / "x=alert(1),y.jsx")
        assert "export const X=alert" not in (tmp_path / "x=alert(1),y.jsx").read_text()
        assert "export const Xalert1y = (props)" in (tmp_path / "x=alert(1),y.jsx").read_text()


def png_header(width, height):
    import zlib
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    chunk = struct.pack(">I", 13) + b"IHDR" + ihdr + struct.pack(">I", zlib.crc32(b"IHDR" + ihdr))
    idat = zlib.compress(b"\0" * 64)
    return (b"\x89PNG\r\n\x1a\n" + chunk + struct.pack(">I", len(idat)) + b"IDAT" + idat
            + struct.pack(">I", zlib.crc32(b"IDAT" + idat)) + b"\0\0\0\0IEND\xaeB`\x82")


class TestEmbeddedPictureBudget:
    def image_page(self, width, height, count=1, nested=False):
        import base64
        uri = "data:image/png;base64," + base64.b64encode(png_header(width, height)).decode()
        body = "".join(f'<image href="{uri}" width="10" height="10"/>' for _ in range(count))
        if nested:
            inner = svg_page("10", "10", body)
            body = f'<image href="data:image/svg+xml;base64,{base64.b64encode(inner.encode()).decode()}" ' \
                   'width="10" height="10"/>'
        return svg_page("20", "20", body)

    @pytest.mark.parametrize("nested", [False, True])
    def test_huge_picture_refused_before_rendering(self, tmp_path, nested):
        source = write(tmp_path / "in.svg", self.image_page(100000, 100000, nested=nested))
        with pytest.raises(ValueError) as info:
            reverse(source, tmp_path / "out.png")
        assert str(info.value) == ("safety limit exceeded: SVG fallback embedded image of 100000x100000 pixels "
                                   "exceeds 16777216 pixels")
        assert leftovers(tmp_path) == []

    def test_pictures_of_a_page_share_one_budget(self, tmp_path):
        source = write(tmp_path / "in.svg", self.image_page(4096, 4096, count=5))
        with pytest.raises(ValueError) as info:
            reverse(source, tmp_path / "out.pdf")
        assert str(info.value) == "safety limit exceeded: SVG fallback embedded images exceed 67108864 pixels in all"

    def test_text_targets_do_not_render(self, tmp_path):
        source = write(tmp_path / "in.svg", self.image_page(100000, 100000))
        assert reverse(source, tmp_path / "out.md")["page_count"] == 1


def ink_of_png(data):
    """The number of dark pixels of an 8-bit RGB or RGBA PNG the reverse call wrote."""
    width, _, colour, rows = png_file_pixels(data)
    channels = {2: 3, 6: 4}[colour]
    return sum(1 for row in rows for x in range(0, width * channels, channels) if min(row[x:x + 3]) < 128)


class TestLongTexts:
    # One text of many letters is drawn in spans: the renderer's cost grows with the square
    # of the length of one run (8,000 letters took 16 s), and with the spans as its letters.
    def test_a_text_cut_into_spans_draws_the_same_ink(self, tmp_path):
        # 969 bytes: short enough to reach the renderer whole.
        words = "Lorem ipsum dolor sit amet, consectetur adipiscing elit. " * 17
        whole = svg_page("600", "40", f'<text x="1" y="20" font-size="2">{words}</text>')
        cut = svg_page("600", "40", '<text x="1" y="20" font-size="2">'
                       + "".join(f"<tspan>{words[i:i + 64]}</tspan>" for i in range(0, len(words), 64)) + "</text>")
        reverse(write(tmp_path / "whole.svg", whole), tmp_path / "whole.png")
        reverse(write(tmp_path / "cut.svg", cut), tmp_path / "cut.png")
        ink = ink_of_png((tmp_path / "whole.png").read_bytes())
        assert ink > 1000
        assert abs(ink - ink_of_png((tmp_path / "cut.png").read_bytes())) <= ink // 50

    @pytest.mark.parametrize("target", ["pdf", "png"])
    def test_the_recipe_converts_and_a_page_past_the_text_budget_is_refused(self, tmp_path, target):
        source = write(tmp_path / "t.svg", svg_page("100", "100", '<text x="1" y="10">' + "w" * 100000 + "</text>"))
        reverse(source, tmp_path / f"t.{target}")
        assert (tmp_path / f"t.{target}").stat().st_size > 0
        over = write(tmp_path / "over.svg", svg_page("100", "100", ("<text>" + "w" * 600000 + "</text>") * 2))
        with pytest.raises(ValueError) as info:
            reverse(over, tmp_path / f"over.{target}")
        assert str(info.value) == "safety limit exceeded: SVG fallback text exceeds 1048576 bytes"
        assert not (tmp_path / f"over.{target}").exists()
