"""The DOCX, PPTX and XLSX packages: entry order, sizes, ids, and byte-identical output."""

import re
import zipfile

import pytest

from reverse_helpers import OPAQUE, reverse, svg_page, write

A4 = ("595.28pt", "841.89pt")


def pages_dir(tmp_path, sizes):
    folder = tmp_path / "pages"
    folder.mkdir()
    for i, (w, h) in enumerate(sizes, 1):
        write(folder / f"page-{i:04d}.svg", svg_page(w, h, OPAQUE))
    return folder


def entries(path):
    with zipfile.ZipFile(path) as z:
        return [info.filename for info in z.infolist()]


def part(path, name):
    with zipfile.ZipFile(path) as z:
        return z.read(name).decode()


class TestPackageParts:
    @pytest.mark.parametrize("ext", ["docx", "pptx", "xlsx"])
    def test_common_head_stamps_and_determinism(self, tmp_path, ext):
        source = pages_dir(tmp_path, [A4, ("300", "200")])
        reverse(source, tmp_path / f"one.{ext}")
        reverse(source, tmp_path / f"two.{ext}")
        assert (tmp_path / f"one.{ext}").read_bytes() == (tmp_path / f"two.{ext}").read_bytes()
        with zipfile.ZipFile(tmp_path / f"one.{ext}") as z:
            assert z.testzip() is None
            infos = z.infolist()
            assert [i.filename for i in infos[:4]] == [
                "[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "docProps/app.xml"]
            for info in infos:
                assert info.date_time == (1980, 1, 1, 0, 0, 0)
                assert info.external_attr >> 16 == 0o100644
                assert info.compress_type == zipfile.ZIP_DEFLATED
            core = z.read("docProps/core.xml").decode()
            assert core.startswith('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<cp:coreProperties')
            assert "<dc:title>Lanternquill</dc:title><dc:creator>lanternquill</dc:creator>" in core
            types = z.read("[Content_Types].xml").decode()
            assert ('<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                    '<Default Extension="xml" ContentType="application/xml"/>'
                    '<Default Extension="svg" ContentType="image/svg+xml"/>'
                    '<Default Extension="png" ContentType="image/png"/>') in types

    def test_media_are_the_page_bytes(self, tmp_path):
        source = pages_dir(tmp_path, [("30", "20")])
        reverse(source, tmp_path / "o.docx")
        with zipfile.ZipFile(tmp_path / "o.docx") as z:
            assert z.read("word/media/image1.svg") == (source / "page-0001.svg").read_bytes()
            assert z.read("word/media/image1-fallback.png")[:8] == b"\x89PNG\r\n\x1a\n"


class TestDocx:
    def test_single_a4_page(self, tmp_path):
        source = pages_dir(tmp_path, [A4])
        reverse(source, tmp_path / "o.docx")
        assert entries(tmp_path / "o.docx") == [
            "[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "docProps/app.xml",
            "word/media/image1.svg", "word/media/image1-fallback.png", "word/document.xml",
            "word/_rels/document.xml.rels"]
        doc = part(tmp_path / "o.docx", "word/document.xml")
        assert doc.count("<w:sectPr>") == 1
        assert doc.endswith(
            '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="0" w:right="0" w:bottom="0" w:left="0" '
            'w:header="0" w:footer="0" w:gutter="0"/></w:sectPr></w:body></w:document>')
        assert '<wp:extent cx="7560056" cy="10692003"/>' in doc

    def test_two_pages_first_landscape_and_clamping(self, tmp_path):
        source = pages_dir(tmp_path, [("30in", "10in"), A4, ("300", "200")])
        reverse(source, tmp_path / "o.docx")
        doc = part(tmp_path / "o.docx", "word/document.xml")
        first = re.search(r"<w:p><w:pPr>(.*?)</w:pPr>", doc).group(1)
        assert first == ('<w:spacing w:before="0" w:after="0"/><w:sectPr><w:type w:val="nextPage"/>'
                         '<w:pgSz w:w="31680" w:h="14400" w:orient="landscape"/><w:pgMar w:top="0" w:right="0" '
                         'w:bottom="0" w:left="0" w:header="0" w:footer="0" w:gutter="0"/></w:sectPr>')
        # The picture keeps the page's own size.
        assert '<wp:extent cx="27432000" cy="9144000"/>' in doc
        assert '<a:blip r:embed="rId5"><a:extLst><a:ext uri="{96DAC541-7B7A-43D3-8B79-37D633B846F1}">' \
               '<asvg:svgBlip r:embed="rId6"/></a:ext></a:extLst></a:blip>' in doc
        assert '<wp:docPr id="3" name="SVG page 3"/>' in doc
        rels = part(tmp_path / "o.docx", "word/_rels/document.xml.rels")
        assert ('<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
                'image" Target="media/image3-fallback.png"/>') in rels
        assert 'Target="media/image3.svg"' in rels

    def test_tiny_page_still_has_one_emu(self, tmp_path):
        source = pages_dir(tmp_path, [("0.00001pt", "0.00001pt")])
        reverse(source, tmp_path / "o.docx")
        assert '<wp:extent cx="1" cy="1"/>' in part(tmp_path / "o.docx", "word/document.xml")


class TestPptx:
    def test_entry_order_and_ids(self, tmp_path):
        source = pages_dir(tmp_path, [A4, ("841.89pt", "595.28pt"), A4])
        reverse(source, tmp_path / "o.pptx")
        names = entries(tmp_path / "o.pptx")
        assert names[4:15] == [
            "ppt/presentation.xml", "ppt/_rels/presentation.xml.rels", "ppt/slideMasters/slideMaster1.xml",
            "ppt/slideMasters/_rels/slideMaster1.xml.rels", "ppt/slideLayouts/slideLayout1.xml",
            "ppt/slideLayouts/_rels/slideLayout1.xml.rels", "ppt/theme/theme1.xml", "ppt/presProps.xml",
            "ppt/slides/slide1.xml", "ppt/slides/_rels/slide1.xml.rels", "ppt/media/image1.svg"]
        presentation = part(tmp_path / "o.pptx", "ppt/presentation.xml")
        assert '<p:sldId id="257" r:id="rId3"/>' in presentation
        assert '<p:sldSz cx="7560056" cy="10692003" type="custom"/>' in presentation
        rels = part(tmp_path / "o.pptx", "ppt/_rels/presentation.xml.rels")
        assert rels.endswith('relationships/presProps" Target="presProps.xml"/></Relationships>')
        assert 'Id="rId5"' in rels and "presProps" in rels.split('Id="rId5"')[1]

    def test_fit_on_slide(self, tmp_path):
        source = pages_dir(tmp_path, [A4, ("841.89pt", "595.28pt")])
        reverse(source, tmp_path / "o.pptx")
        first = part(tmp_path / "o.pptx", "ppt/slides/slide1.xml")
        assert '<a:off x="1" y="1"/><a:ext cx="7560056" cy="10692003"/>' in first
        second = part(tmp_path / "o.pptx", "ppt/slides/slide2.xml")
        # Shrunk to the slide's width, centred vertically.
        m = re.search(r'<p:spPr><a:xfrm><a:off x="(\d+)" y="(\d+)"/><a:ext cx="(\d+)" cy="(\d+)"/>', second)
        x, y, cx, cy = map(int, m.groups())
        assert x == 1 and cx == 7560056
        assert abs(cy - 7560056 * 595.28 / 841.89) < 2 and abs(y - (10692003 - cy) / 2) < 2

    def test_fallback_picture_has_no_extension(self, tmp_path):
        source = pages_dir(tmp_path, [("30", "20")])
        reverse(source, tmp_path / "o.pptx")
        slide = part(tmp_path / "o.pptx", "ppt/slides/slide1.xml")
        fallback = slide.split("<mc:Fallback>")[1]
        assert '<a:blip r:embed="rId3"/>' in fallback and "extLst" not in fallback
        assert '<mc:Choice Requires="asvg">' in slide and '<asvg:svgBlip r:embed="rId2"/>' in slide


class TestXlsx:
    def test_sheets_and_orientation(self, tmp_path):
        source = pages_dir(tmp_path, [("100", "100"), ("101pt", "100pt"), A4])
        reverse(source, tmp_path / "o.xlsx")
        workbook = part(tmp_path / "o.xlsx", "xl/workbook.xml")
        for n in (1, 2, 3):
            assert f'<sheet name="Page {n}" sheetId="{n}" r:id="rId{n}"/>' in workbook
        assert 'orientation="portrait"' in part(tmp_path / "o.xlsx", "xl/worksheets/sheet1.xml")
        assert 'orientation="landscape"' in part(tmp_path / "o.xlsx", "xl/worksheets/sheet2.xml")
        for n in (1, 3):
            rels = part(tmp_path / "o.xlsx", f"xl/drawings/_rels/drawing{n}.xml.rels")
            assert f'Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" ' \
                   f'Target="../media/image{n}-fallback.png"' in rels
            assert f'Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" ' \
                   f'Target="../media/image{n}.svg"' in rels
        names = entries(tmp_path / "o.xlsx")
        assert names[4:12] == [
            "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
            "xl/worksheets/_rels/sheet1.xml.rels", "xl/drawings/drawing1.xml", "xl/drawings/_rels/drawing1.xml.rels",
            "xl/media/image1.svg", "xl/media/image1-fallback.png"]
