"""What a cell shows in its width: General numbers rounded to the digits that fit, '#'s
when nothing fits, four-digit years, text running over empty neighbours, one text clip
per column span, and sparse sheets without blank pages."""

import html
import json
import re

import pytest

from lanternquill import _native
from xlsx_builder import cell, package, row, sheet_xml, styles_xml

TEXT = re.compile(r'<text id="cell-text-(\d+)-(\d+)"[^>]*>\s*<g[^>]*>|<text id="cell-text-(\d+)-(\d+)"[^>]*>')
TSPAN = re.compile(r'<text id="cell-text-(\d+)-(\d+)".*?<tspan[^>]*>([^<]*)</tspan>', re.S)
CLIPPED_TEXT = re.compile(r'<g clip-path="url\(#([^)]+)\)">\s*<text id="cell-text-(\d+)-(\d+)"')
CLIP = re.compile(r'<clipPath id="([^"]+)"[^>]*><path d="([^"]+)"')


def convert(tmp_path, data):
    source = tmp_path / "book.xlsx"
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    return report, [(out / p["svg"]).read_text(encoding="utf-8") for p in report["pages"]]


def texts(svg):
    return {(int(r), int(c)): html.unescape(t) for r, c, t in TSPAN.findall(svg)}


def cols(*widths):
    """<cols> giving columns 1.. the widths in characters."""
    return "<cols>" + "".join(f'<col min="{i + 1}" max="{i + 1}" width="{w}" customWidth="1"/>'
                              for i, w in enumerate(widths)) + "</cols>"


# (column width in characters, None for the default 48 points; stored value; what the
# cell shows). Numbers are fitted at the widths of the cell's face, here the default
# Calibri's (its metric twin Carlito draws them), so that they show the digits that the
# spreadsheet applications show in that face (LibreOffice shows the same texts, but one
# more digit at 14.29, its columns being a little wider).
GENERAL_CASES = [
    (None, "20.0166666666667", "20.01667"),    # was cut on the left to "66666666667"
    (None, "0.30000000000000004", "0.3"),
    (None, "1234.5", "1234.5"),
    (None, "123456789012345", "1.23E+14"),    # too many integer digits: scientific
    (None, "-123456789012345", "-1.23E+14"),
    (None, "0.0000123456789", "1.235E-05"),    # more digits in scientific than in 0.00001
    (None, "-0.000123456789", "-0.000123"),
    (None, "-20.0166666666667", "-20.01667"),
    (14.29, "20.0166666666667", "20.0166666667"),
    (6, "1234.5", "1235"),
    (4, "123.456", "123"),                     # rounded to an integer before any '#'
    (4, "-0.000123456789", "0"),               # rounded to nothing: 0, as the value shows
    (5, "1234.5", "1235"),
    (3, "1234.5", "#"),                         # not even the integer part fits
    (40, "20.0166666666667", "20.0166666666667"),
    (0.5, "123456", "#"),                       # nothing fits: the cell shows '#'
]


@pytest.mark.parametrize("width,value,shown", GENERAL_CASES, ids=[f"{w}:{v}" for w, v, _ in GENERAL_CASES])
def test_general_number_rounds_to_the_digits_that_fit(tmp_path, width, value, shown):
    data = package([sheet_xml(row(1, cell("A1", value)), before=cols(width) if width else "")])
    _, pages = convert(tmp_path, data)
    assert texts(pages[0])[(1, 1)] == shown


def test_cell_text_is_never_squeezed(tmp_path):
    data = package([sheet_xml(row(3, cell("B3", "20.0166666666667"), cell("C3", "A long text", t="str")),
                              before=cols(8.43, 14.29))])
    _, pages = convert(tmp_path, data)
    assert "textLength" not in pages[0] and "lengthAdjust" not in pages[0]


def test_formatted_number_too_wide_for_its_cell_shows_hashes(tmp_path):
    # 1234567.891 as #,##0.00 is "1,234,567.89": far too wide for a two-character column.
    data = package([sheet_xml(row(1, cell("A1", "1234567.891", s=1), cell("B1", "1234567.891", s=1)),
                              before=cols(2, 30))],
                   styles=styles_xml(xfs='<xf numFmtId="0"/><xf numFmtId="4"/>'))
    _, pages = convert(tmp_path, data)
    shown = texts(pages[0])
    assert set(shown[(1, 1)]) == {"#"}
    assert shown[(1, 2)] == "1,234,567.89"


@pytest.mark.parametrize("fmt,value,shown", [
    (14, "17175", "1/8/1947"),
    (14, "6008", "6/12/1916"),
    (14, "42534", "6/13/2016"),
    (22, "42534.5", "6/13/2016 12:00"),
])
def test_builtin_date_formats_show_four_digit_years(tmp_path, fmt, value, shown):
    data = package([sheet_xml(row(1, cell("A1", value, s=1)), before=cols(30))],
                   styles=styles_xml(xfs=f'<xf numFmtId="0"/><xf numFmtId="{fmt}"/>'))
    _, pages = convert(tmp_path, data)
    assert texts(pages[0])[(1, 1)] == shown


def clips_of(svg):
    return {cid: d for cid, d in CLIP.findall(svg)}


def clip_of_text(svg, r, c):
    for cid, tr, tc in CLIPPED_TEXT.findall(svg):
        if (int(tr), int(tc)) == (r, c):
            return cid
    raise AssertionError(f"no clipped text at {r},{c}")


def x_span(d):
    nums = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", d)]
    return nums[0], nums[2]  # M x0 y0 H x1 ...


def test_long_text_runs_over_empty_neighbours_only(tmp_path):
    long = "A heading far wider than its own cell"
    rows = (row(1, cell("A1", long, t="str"))
            + row(2, cell("A2", long, t="str"), cell("C2", "x", t="str"))
            + row(3, cell("A3", long, t="str"), cell("B3", "y", t="str")))
    data = package([sheet_xml(rows + row(4, cell("F4", "1")))])
    _, pages = convert(tmp_path, data)
    svg = pages[0]
    clips = clips_of(svg)
    x0, x1 = x_span(clips[clip_of_text(svg, 1, 1)])
    assert x0 == 0 and x1 >= 48 * 4          # runs over B1, C1, D1... as far as it needs
    _, x1_row2 = x_span(clips[clip_of_text(svg, 2, 1)])
    assert x1_row2 == 96                      # stops before C2, which holds a value
    _, x1_row3 = x_span(clips[clip_of_text(svg, 3, 1)])
    assert x1_row3 == 48                      # B3 holds a value: kept to its own cell


def test_numbers_never_run_over_their_neighbours(tmp_path):
    data = package([sheet_xml(row(1, cell("A1", "123456789012345678")))])
    _, pages = convert(tmp_path, data)
    svg = pages[0]
    x0, x1 = x_span(clips_of(svg)[clip_of_text(svg, 1, 1)])
    assert (x0, x1) == (0, 48)


def test_cell_texts_share_one_clip_per_column(tmp_path):
    rows = "".join(row(r, *(cell(f"{col}{r}", str(r * 10 + i)) for i, col in enumerate("ABCDE")))
                   for r in range(1, 201))
    # Fitted to one page, so that the page holds all 1000 cells.
    data = package([sheet_xml(rows, before='<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>',
                              after='<pageSetup fitToWidth="1" fitToHeight="1"/>')])
    _, pages = convert(tmp_path, data)
    svg = pages[0]
    assert len(texts(svg)) == 1000
    assert len(clips_of(svg)) == 5
    # A clip per cell made this page 685 kB.
    assert len(svg) < 550_000


def test_sparse_sheet_skips_blank_regions_but_an_empty_sheet_keeps_a_page(tmp_path):
    # Values at A1 and at A5000 only: the rows between hold nothing to print.
    sparse = sheet_xml(row(1, cell("A1", "1")) + row(5000, cell("A5000", "2")))
    empty = sheet_xml("")
    data = package([sparse, empty])
    report, pages = convert(tmp_path, data)
    assert report["page_count"] == 3
    assert texts(pages[0]) == {(1, 1): "1"}
    assert texts(pages[1]) == {(5000, 1): "2"}
    assert report["pages"][2]["svg"] and texts(pages[2]) == {}
    assert "(2/2)" in pages[1]


def test_a_region_with_only_a_fill_or_border_is_kept(tmp_path):
    styles = styles_xml(fills='<fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>'
                              '<fill><patternFill patternType="solid"><fgColor rgb="FFFF0000"/></patternFill></fill>',
                        xfs='<xf/><xf fillId="2"/>')
    data = package([sheet_xml(row(1, cell("A1", "1")) + row(3000, cell("A3000", s=1)) + row(6000, cell("A6000", "3")))],
                   styles=styles)
    report, pages = convert(tmp_path, data)
    assert report["page_count"] == 3
    assert "cell-fill-3000-1" in pages[1]


@pytest.mark.parametrize("sheet_pr, pages, scaled", [
    ("", 3, False),                                              # the counts alone do not fit
    ('<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>', 1, True),
])
def test_fit_page_counts_apply_only_when_the_sheet_fits_to_page(tmp_path, sheet_pr, pages, scaled):
    # 30 columns of 48 points: three pages of Letter width at scale 1 (10 columns each).
    letters = [chr(65 + i) for i in range(26)] + ["AA", "AB", "AC", "AD"]
    rows = row(1, *(cell(f"{c}1", str(i)) for i, c in enumerate(letters)))
    setup = ('<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
             '<pageSetup paperSize="1" fitToWidth="1" fitToHeight="1" orientation="portrait"/>')
    data = package([sheet_xml(rows, before=sheet_pr, after=setup)])
    report, svgs = convert(tmp_path, data)
    assert report["page_count"] == pages
    assert ('id="sheet-region-1" transform="matrix(1 0 0 1 ' not in svgs[0]) == scaled


X = re.compile(r'<text id="cell-text-(\d+)-(\d+)" x="([0-9.]+)"')

# (sheetFormatPr, the first font of the styles, how far apart two unsized columns are): the
# default width counts characters of the default face's digit zero at its size (LibreOffice
# saves every sheet with it: 10.90 characters of 12-point Calibri are 66.3 points, as it
# prints them); without one a column is 48 points.
DEFAULT_WIDTHS = [
    ("", '<font><sz val="12"/><name val="Calibri"/></font>', 48),
    ('<sheetFormatPr defaultColWidth="10.90234375" defaultRowHeight="15"/>',
     '<font><sz val="12"/><name val="Calibri"/></font>', 10.90234375 * 0.507 * 12),
    ('<sheetFormatPr defaultColWidth="9.0546875" defaultRowHeight="13"/>',
     '<font><sz val="10"/><name val="Arial"/></font>', 9.0546875 * 0.556 * 10),
    ('<sheetFormatPr defaultColWidth="8.43"/>', "", 8.43 * 0.507 * 11),
]


@pytest.mark.parametrize("fmt,font,pitch", DEFAULT_WIDTHS, ids=["none", "calibri12", "arial10", "no-font"])
def test_default_column_width_counts_the_default_faces_digits(tmp_path, fmt, font, pitch):
    sheet = sheet_xml(row(1, cell("A1", "a", t="str"), cell("B1", "b", t="str"), cell("C1", "c", t="str")),
                      before=fmt)
    styles = styles_xml(fonts=font, xfs="<xf/>") if font else None
    _, pages = convert(tmp_path, package([sheet], styles=styles))
    x = {(int(r), int(c)): float(v) for r, c, v in X.findall(pages[0])}
    assert x[(1, 3)] - x[(1, 2)] == pytest.approx(pitch, abs=0.01)
    assert x[(1, 2)] - x[(1, 1)] == pytest.approx(pitch, abs=0.01)


# (the first font of the styles, the points of a 16-character col): characters of the default
# face's digit in whole pixels, rounded as the spreadsheet application rounds them: 7 pixels
# for 11-point Calibri (84 points), 8 for 12-point Calibri (96), 7 for 10-point Arial, 15 for
# 20-point Arial.
COL_WIDTHS = [
    ('<font><sz val="11"/><name val="Calibri"/></font>', 84),
    ('<font><sz val="12"/><name val="Calibri"/></font>', 96),
    ('<font><sz val="10"/><name val="Arial"/></font>', 84),
    ('<font><sz val="20"/><name val="Arial"/></font>', 180),  # 15 pixels a digit: 240 pixels
]


@pytest.mark.parametrize("font,width", COL_WIDTHS, ids=["calibri11", "calibri12", "arial10", "arial20"])
def test_col_widths_count_the_default_faces_digit_pixels(tmp_path, font, width):
    sheet = sheet_xml(row(1, cell("A1", "a", t="str"), cell("B1", "b", t="str")), before=cols(16))
    _, pages = convert(tmp_path, package([sheet], styles=styles_xml(fonts=font, xfs="<xf/>")))
    x = {(int(r), int(c)): float(v) for r, c, v in X.findall(pages[0])}
    assert x[(1, 2)] - x[(1, 1)] == pytest.approx(width, abs=0.01)


# A worksheet without a pageSetup prints as the element's defaults say: Letter, portrait,
# at 100 %, within its margins (the defaults, or pageMargins), over as many pages as it needs.
@pytest.mark.parametrize("margins, origin, rows_per_page", [
    ("", (50.4, 54), 45),                       # 0.7 and 0.75 inch: 684 / 15 rows
    ('<pageMargins left="1" right="1" top="1" bottom="1" header="0.5" footer="0.5"/>', (72, 72), 43),
])
def test_sheet_without_page_setup_prints_on_letter_pages(tmp_path, margins, origin, rows_per_page):
    rows = "".join(row(r, cell(f"A{r}", str(r)), cell(f"B{r}", str(-r))) for r in range(1, 101))
    report, pages = convert(tmp_path, package([sheet_xml(rows, after=margins)]))
    assert report["page_count"] == -(-100 // rows_per_page)
    for svg in pages:
        assert re.search(r'<svg [^>]*width="612pt" height="792pt"', svg)
        assert f'transform="matrix(1 0 0 1 {origin[0]:g} {origin[1]:g})"' in svg
    assert set(texts(pages[0])) == {(r, c) for r in range(1, rows_per_page + 1) for c in (1, 2)}
