"""Legacy Excel sheets printed as their records say, end to end: the paper, orientation and
margins (SETUP and the margin records), column widths (COLINFO, DEFCOLWIDTH) and row
heights (ROW, DEFAULTROWHEIGHT), hidden rows and columns, fonts and alignment (FONT and XF),
merged ranges, page breaks and the printed grid (PRINTGRIDLINES). Workbooks are assembled
record by record (tests/biff_builder.py)."""

import html
import json
import re

import struct

import pytest

from lanternquill import _native
from biff_builder import (rec, colinfo, default_col_width, default_row_height, font, label, margin, merged, number,
                          page_breaks, print_gridlines, row_height, page_setup, workbook, wsbool, xf_record, xls_bytes)

REGION = re.compile(r'id="sheet-region-1" transform="matrix\(1 0 0 1 ([\d.]+) ([\d.]+)\)"')
CELL = re.compile(r'<text id="cell-text-\d+-\d+" x="([-\d.]+)" y="([-\d.]+)" text-anchor="(\w+)"[^>]*'
                  r'data-source-id="[^"!]*!([A-Z]+\d+)"[^>]*>\s*<tspan([^>]*)>([^<]*)</tspan>')


def country(code):
    """A COUNTRY record: the workbook's country and the saving system's."""
    return rec(0x008C, struct.pack("<HH", code, code))


def convert(tmp_path, records, globals_records=b""):
    source = tmp_path / "book.xls"
    source.write_bytes(xls_bytes(workbook([("Sheet1", records)], globals_records)))
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    return report, [(out / p["svg"]).read_text(encoding="utf-8") for p in report["pages"]]


def cells(svg):
    """Cell reference -> (x, y, anchor, tspan attributes, text) of the page's cell texts."""
    return {ref: (float(x), float(y), anchor, attrs, html.unescape(text))
            for x, y, anchor, ref, attrs, text in CELL.findall(svg)}


@pytest.mark.parametrize("records, size, origin", [
    (b"", (612, 792), (54, 72)),  # no SETUP: Letter within the default 0.75 and 1 inch margins
    (page_setup(paper=9), (595.28, 841.89), (54, 72)),
    (page_setup(paper=9, portrait=False), (841.89, 595.28), (54, 72)),
    (page_setup(paper=5, portrait=False), (1008, 612), (54, 72)),
    # fNoPls: the record's paper and orientation do not hold.
    (page_setup(paper=9, portrait=False, valid=False), (612, 792), (54, 72)),
    (margin(0, 0.5) + margin(2, 2.0), (612, 792), (36, 144)),
    (page_setup(paper=9) + margin(0, 0.25) + margin(1, 0.25) + margin(2, 0.25) + margin(3, 0.25), (595.28, 841.89), (18, 18)),
], ids=["default", "a4", "a4-landscape", "legal-landscape", "printer-fields-unset", "margins", "a4-narrow"])
def test_page_is_the_sheets_paper_within_its_margins(tmp_path, records, size, origin):
    report, pages = convert(tmp_path, records + number(0, 0, 1))
    assert (report["pages"][0]["width_points"], report["pages"][0]["height_points"]) == size
    assert tuple(float(v) for v in REGION.search(pages[0]).groups()) == origin


@pytest.mark.parametrize("globals_records, records, size", [
    (country(1), b"", (612, 792)),     # saved in the United States: Letter
    (country(2), b"", (612, 792)),     # Canada
    (country(49), b"", (595.28, 841.89)),  # Germany: A4
    (country(44), b"", (595.28, 841.89)),
    (country(49), page_setup(paper=1), (612, 792)),  # the sheet's own paper over the country's
    (country(49), page_setup(paper=1, valid=False), (595.28, 841.89)),
], ids=["us", "canada", "germany", "uk", "own-paper", "printer-fields-unset"])
def test_a_sheet_without_paper_prints_on_its_countrys_paper(tmp_path, globals_records, records, size):
    report, _ = convert(tmp_path, records + number(0, 0, 1), globals_records)
    assert (report["pages"][0]["width_points"], report["pages"][0]["height_points"]) == size


def test_column_widths_and_row_heights_come_from_their_records(tmp_path):
    # Column B 20 digits wide (140 pixels, 105 points), D hidden; row 2 of 30 points, row 4
    # hidden; the other rows 15 points (DEFAULTROWHEIGHT) and columns 48 points.
    records = (default_row_height(300) + colinfo(1, 1, 20 * 256) + colinfo(3, 3, 10 * 256, hidden=True)
               + row_height(1, 600) + row_height(3, 300, hidden=True)
               + b"".join(label(r, c, f"{'ABCDE'[c]}{r + 1}") for r in range(5) for c in range(5)))
    _, pages = convert(tmp_path, records)
    shown = cells(pages[0])
    assert "D1" not in shown and "A4" not in shown
    assert [shown[ref][0] for ref in ("A1", "B1", "C1", "E1")] == [3, 51, 156, 204]
    # The texts stand in the middle of their rows.
    middle = {ref: shown[ref][1] for ref in ("A1", "A2", "A3", "A5")}
    assert middle["A2"] - middle["A1"] == pytest.approx(7.5 + 15)
    assert middle["A3"] - middle["A2"] == pytest.approx(15 + 7.5)
    assert middle["A5"] - middle["A3"] == pytest.approx(15)  # row 4 takes no room


@pytest.mark.parametrize("chars, edge", [(8, 48), (10, 60), (4, 30)])
def test_default_column_width_is_padded_and_rounded_to_8_pixels(tmp_path, chars, edge):
    # DEFCOLWIDTH characters of a 7-pixel digit and 5 pixels of padding, rounded up to a
    # whole 8 pixels: 8 gives the usual 64 pixels (48 points).
    _, pages = convert(tmp_path, default_col_width(chars) + label(0, 0, "a") + label(0, 1, "b"))
    assert cells(pages[0])["B1"][0] == edge + 3


def test_fonts_and_alignment_come_from_the_xf_and_font_records(tmp_path):
    # Font 4 is never written: XF font index 5 names the fifth FONT record.
    fonts = b"".join(font() for _ in range(4)) + font(name="Courier New", height=240, bold=True)
    xfs = b"".join(xf_record() for _ in range(16)) + xf_record(font_index=5, align=3) + xf_record(align=2)
    records = (label(0, 0, "right", xf=16) + label(1, 0, "centred", xf=17) + label(2, 0, "plain")
               + colinfo(0, 0, 20 * 256))
    _, pages = convert(tmp_path, records, fonts + xfs)
    shown = cells(pages[0])
    x, _y, anchor, attrs, text = shown["A1"]
    assert (text, anchor, x) == ("right", "end", 102)
    assert "Courier New" in attrs and 'font-size="12"' in attrs and 'font-weight="700"' in attrs
    assert shown["A2"][2] == "middle" and shown["A2"][0] == pytest.approx(52.5)
    assert shown["A3"][2] == "start" and "Arial" in shown["A3"][3] and 'font-size="10"' in shown["A3"][3]


def test_merged_range_centres_its_text_across_its_columns(tmp_path):
    xfs = b"".join(xf_record() for _ in range(16)) + xf_record(align=2)
    records = label(0, 0, "title", xf=16) + label(1, 0, "x") + merged((0, 0, 0, 2))
    _, pages = convert(tmp_path, records, b"".join(font() for _ in range(4)) + xfs)
    assert cells(pages[0])["A1"][0] == pytest.approx(72)  # the middle of A1:C1


@pytest.mark.parametrize("records, pages_wanted", [
    (b"", [("A1", "A30")]),
    (page_breaks(rows=[10]), [("A1", "A10"), ("A11", "A30")]),
    # Fit to one page wide and tall: the 30 rows of 200 points shrink onto one page.
    (wsbool(fit_to_page=True) + page_setup(fit=(1, 1)) + b"".join(row_height(r, 4000) for r in range(30)), [("A1", "A30")]),
    # The same rows without fitting need a page for every three.
    (b"".join(row_height(r, 4000) for r in range(30)), [(f"A{r}", f"A{r + 2}") for r in range(1, 31, 3)]),
], ids=["one-page", "row-break", "fit-to-page", "tall-rows"])
def test_page_splits_follow_breaks_fit_and_row_heights(tmp_path, records, pages_wanted):
    _, pages = convert(tmp_path, records + b"".join(number(r, 0, r) for r in range(30)))
    spans = []
    for page in pages:
        refs = sorted(cells(page), key=lambda ref: int(ref[1:]))
        spans.append((refs[0], refs[-1]))
    assert spans == pages_wanted


@pytest.mark.parametrize("records, grid", [(b"", False), (print_gridlines(False), False), (print_gridlines(), True)])
def test_grid_is_printed_only_when_the_sheet_asks(tmp_path, records, grid):
    _, pages = convert(tmp_path, records + number(0, 0, 1) + number(2, 2, 3))
    assert ('id="sheet-grid-1"' in pages[0]) == grid
