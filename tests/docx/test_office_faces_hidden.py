"""Office pages as a viewer without the office faces draws them, and content the author hid.

Faces: every page names the office face, then its metric-compatible open twin (Calibri →
Carlito, Cambria → Caladea; the standard faces → Liberation), or for a face with none the open
face its text is measured by, then the generic family; in DOCX runs, slide text and cells
alike. Drawn by rsvg-convert under a fontconfig of only DejaVu and the open twins (no alias
rules), a Letter page of Cambria, Calibri and Consolas paragraphs keeps its ink inside the
margins. Hidden content (DOCX w:vanish runs, hidden and very hidden sheets of XLSX and XLS,
PPTX slides with show="0") is on no page."""

import html
import io
import json
import os
import re
import shutil
import subprocess

import pytest

from biff_builder import number, workbook, xls_bytes
from docx_builder import package, para
from pptx_builder import build_pptx, slide_xml, sp, xfrm
from xlsx_builder import cell, package as xlsx_package, row, sheet_xml, styles_xml, workbook_xml

from lanternquill import _native

TWIN_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/crosextra",
             "/usr/share/fonts/truetype/liberation2"]


def convert(tmp_path, data, name):
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    return report, [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]


def families_of(svg, word):
    """The font-family lists of the tspans whose text is `word`."""
    return {html.unescape(f) for f in re.findall(r'font-family="([^"]*)"[^>]*>' + re.escape(word) + "<", svg)}


def docx_with_font(face, text):
    return package(para(text, rpr=f'<w:rFonts w:ascii="{face}" w:hAnsi="{face}"/>'))


def pptx_with_font(face, text):
    run = f'<a:p><a:r><a:rPr lang="en-US"><a:latin typeface="{face}"/></a:rPr><a:t>{text}</a:t></a:r></a:p>'
    return build_pptx([slide_xml(sp(frame=xfrm(36, 36, 400, 60), text=[run]))])


def xlsx_with_font(face, text):
    fonts = f'<font><sz val="11"/><name val="{face}"/></font>'
    return xlsx_package([sheet_xml(row(1, cell("A1", text, t="str", s=0)))],
                        styles=styles_xml(fonts=fonts, xfs='<xf fontId="0"/>'))


BUILDERS = {"docx": docx_with_font, "pptx": pptx_with_font, "xlsx": xlsx_with_font}

FACES = [
    ("Calibri", "Calibri, Carlito, sans-serif"),
    ("Cambria", "Cambria, Caladea, serif"),
    ("Consolas", "Consolas, 'Liberation Mono', monospace"),
    ("Arial", "Arial, Helvetica, 'Liberation Sans', sans-serif"),
    ("Times New Roman", "'Times New Roman', Times, 'Liberation Serif', serif"),
    ("Courier New", "'Courier New', Courier, 'Liberation Mono', monospace"),
    # Verdana is drawn in DejaVu Sans where it is missing, as the office suites draw it.
    ("Verdana", "Verdana, 'DejaVu Sans', sans-serif"),
]


@pytest.mark.parametrize("fmt", sorted(BUILDERS))
@pytest.mark.parametrize("face, shown", FACES, ids=[f for f, _ in FACES])
def test_office_faces_are_followed_by_their_open_twins(tmp_path, fmt, face, shown):
    _, pages = convert(tmp_path, BUILDERS[fmt](face, "facetext"), f"faces.{fmt}")
    assert families_of(pages[0], "facetext") == {shown}


LOREM = ("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et "
         "dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip. ")
LETTER = ('<w:sectPr><w:pgSz w:w="12240" w:h="15840"/>'
          '<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"/></w:sectPr>')


def faces_page():
    """A Letter page, 1-inch margins, 11-pt paragraphs in Cambria, Calibri and Consolas."""
    body = "".join(para(LOREM * 3, rpr=f'<w:rFonts w:ascii="{face}" w:hAnsi="{face}"/><w:sz w:val="22"/>')
                   for face in ("Cambria", "Calibri", "Consolas"))
    return package(body + LETTER)


def ink_columns(svg_path, tmp_path):
    """The leftmost and rightmost columns with dark pixels of the page drawn at 72 dpi by
    rsvg-convert under a fontconfig of only DejaVu and the open twins."""
    from PIL import Image

    conf = tmp_path / "fonts.conf"
    dirs = "".join(f"<dir>{d}</dir>" for d in TWIN_DIRS)
    conf.write_text(f'<?xml version="1.0"?><fontconfig>{dirs}<cachedir>{tmp_path / "fc"}</cachedir></fontconfig>')
    png = tmp_path / "page.png"
    env = dict(os.environ, FONTCONFIG_FILE=str(conf))
    subprocess.run(["rsvg-convert", "-w", "612", "-h", "792", "-b", "white", "-o", str(png), str(svg_path)],
                   check=True, env=env)
    image = Image.open(png).convert("L")
    width, height = image.size
    pixels = image.load()
    dark = [x for x in range(width) if any(pixels[x, y] < 128 for y in range(0, height, 1))]
    return min(dark), max(dark)


@pytest.mark.skipif(shutil.which("rsvg-convert") is None or not all(os.path.isdir(d) for d in TWIN_DIRS),
                    reason="needs rsvg-convert, fonts-crosextra-carlito, -caladea and fonts-liberation2")
def test_a_letter_page_of_office_faces_keeps_its_ink_inside_the_margins_without_the_office_faces(tmp_path):
    source = tmp_path / "faces.docx"
    source.write_bytes(faces_page())
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    left, right = ink_columns(out / report["pages"][0]["svg"], tmp_path)
    # The text column runs from 72 to 540 pt; a line set at the widths of a face the viewer
    # does not draw runs past it (DejaVu Sans is about 15 % wider than Carlito).
    assert left >= 71 and right <= 541


# ---- hidden content ---------------------------------------------------------------------


def docx_hidden():
    return package('<w:p><w:r><w:t xml:space="preserve">Shown </w:t></w:r><w:r><w:rPr><w:vanish/></w:rPr>'
                   '<w:t xml:space="preserve">HIDDENWORD </w:t></w:r><w:r><w:t>end.</w:t></w:r></w:p>'
                   + '<w:p><w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr><w:r><w:rPr><w:vanish/></w:rPr>'
                   '<w:t>HIDDENPARAGRAPH</w:t></w:r></w:p>' + para("After."))


def xlsx_hidden():
    sheets = [sheet_xml(row(1, cell("A1", text, t="str"))) for text in ("Shown", "HIDDENWORD", "DEEPWORD", "After")]
    book = workbook_xml(["One", "Two", "Three", "Four"]).replace('name="Two"', 'name="Two" state="hidden"').replace(
        'name="Three"', 'name="Three" state="veryHidden"')
    return xlsx_package(sheets, workbook=book)


def xls_hidden():
    return xls_bytes(workbook([("One", number(0, 0, 1)), ("Two", number(0, 0, 424242), 1),
                               ("Three", number(0, 0, 434343), 2), ("Four", number(0, 0, 4))]))


def pptx_hidden():
    def slide(text, attrs=""):
        return slide_xml(sp(frame=xfrm(36, 36, 400, 60), text=[text]), attrs=attrs)
    return build_pptx([slide("Shown"), slide("HIDDENWORD", ' show="0"'), slide("After")])


HIDDEN = [
    ("docx", docx_hidden, 1, "Shown end.", None),
    ("xlsx", xlsx_hidden, 2, "Shown", "hidden and very-hidden worksheets are left out of the pages"),
    ("xls", xls_hidden, 2, "1", "hidden and very-hidden worksheets are left out of the pages"),
    ("pptx", pptx_hidden, 2, "Shown", "PPTX hidden slides were left out of the pages"),
]


@pytest.mark.parametrize("fmt, build, pages, first, notice", HIDDEN, ids=[h[0] for h in HIDDEN])
def test_hidden_content_is_on_no_page(tmp_path, fmt, build, pages, first, notice):
    report, svgs = convert(tmp_path, build(), f"hidden.{fmt}")
    assert report["page_count"] == pages
    assert [p["number"] for p in report["pages"]] == list(range(1, pages + 1))
    shown = " ".join(" ".join(re.findall(r">([^<>]+)</tspan>", svg)) for svg in svgs)
    for word in ("HIDDENWORD", "HIDDENPARAGRAPH", "DEEPWORD", "424242", "434343"):
        assert word not in shown
    assert first in shown
    if notice:
        assert notice in report["warnings"]


def test_a_hidden_character_style_hides_its_runs(tmp_path):
    styles = ('<?xml version="1.0"?><w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
              '<w:style w:type="character" w:styleId="Secret"><w:rPr><w:vanish/></w:rPr></w:style></w:styles>')
    body = ('<w:p><w:r><w:t xml:space="preserve">Kept </w:t></w:r><w:r><w:rPr><w:rStyle w:val="Secret"/></w:rPr>'
            '<w:t>HIDDENWORD</w:t></w:r><w:r><w:rPr><w:rStyle w:val="Secret"/><w:vanish w:val="0"/></w:rPr>'
            '<w:t>unhidden</w:t></w:r></w:p>')
    _, svgs = convert(tmp_path, package(body, {"word/styles.xml": styles}), "styled.docx")
    shown = "".join(re.findall(r">([^<>]+)</tspan>", svgs[0]))
    assert shown == "Kept unhidden"


# ---- numbers in cells -------------------------------------------------------------------


@pytest.mark.parametrize("width, shown", [(11, "24691.36%"), (8.43, "#"), (5, "#")])
def test_a_formatted_number_shows_whole_or_as_hashes_never_clipped(tmp_path, width, shown):
    styles = styles_xml(num_fmts='<numFmt numFmtId="10" formatCode="0.00%"/>',
                        fonts='<font><sz val="11"/><name val="Calibri"/></font>', xfs='<xf numFmtId="10" fontId="0"/>')
    sheet = sheet_xml(row(1, cell("A1", "246.9136", s=0)), before=f'<cols><col min="1" max="1" width="{width}" '
                      'customWidth="1"/></cols>')
    _, [svg] = convert(tmp_path, xlsx_package([sheet], styles=styles), "number.xlsx")
    text = re.search(r'data-source-id="Sheet1!A1"[^>]*>\s*<tspan[^>]*>([^<]*)<', svg).group(1)
    assert text == shown or (shown == "#" and set(text) == {"#"})
    if shown != "#":
        # Drawn right-aligned inside the cell: its start stays at or right of the cell's left edge.
        x = float(re.search(r'<text[^>]*x="([^"]*)"[^>]*data-source-id="Sheet1!A1"', svg).group(1))
        assert x - 11 * 4.516 >= -1e-6


# ---- column widths in the default face's digits -------------------------------------------


def column_pitch(tmp_path, face):
    """The distance from A1's text to B1's on a sheet whose column A is 10 digits wide."""
    styles = styles_xml(fonts=f'<font><sz val="11"/><name val="{face}"/></font>', xfs='<xf fontId="0"/>')
    sheet = sheet_xml(row(1, cell("A1", "a", t="str", s=0), cell("B1", "b", t="str", s=0)),
                      before='<cols><col min="1" max="1" width="10" customWidth="1"/></cols>')
    folder = tmp_path / face.replace(" ", "_")
    folder.mkdir()
    _, [svg] = convert(folder, xlsx_package([sheet], styles=styles), "widths.xlsx")
    x = {ref: float(re.search(r'<text[^>]*x="([^"]*)"[^>]*data-source-id="Sheet1!' + ref + '"', svg).group(1))
         for ref in ("A1", "B1")}
    return x["B1"] - x["A1"]


def test_columns_are_as_wide_as_the_default_face_sets_its_digits(tmp_path):
    # Digit zero at 11 pt in whole pixels: Carlito 7, Liberation Sans 8, DejaVu Sans (drawn
    # for Verdana) 9; the columns are ten of them, as the office suites lay them out.
    pitch = {face: column_pitch(tmp_path, face) for face in ("Calibri", "Arial", "Verdana")}
    assert pitch["Calibri"] < pitch["Arial"] < pitch["Verdana"]
    assert pitch["Verdana"] / pitch["Arial"] == pytest.approx(9 / 8, rel=0.03)
