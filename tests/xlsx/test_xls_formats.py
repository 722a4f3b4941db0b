"""Legacy Excel cells under their number formats (FORMAT and XF records, the 1904 date
system) and print areas (the built-in Print_Area name), end to end."""

import datetime
import html
import json
import re
import struct

import pytest
import xlwt

from lanternquill import _native
from biff_builder import cell_head, rec, workbook, xls_bytes

TEXT = re.compile(r'<text [^>]*\bx="([\d.]+)" y="([\d.]+)"[^>]*>\s*<tspan[^>]*>([^<]*)</tspan>')


def convert(tmp_path, data):
    source = tmp_path / "book.xls"
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    return report, [(out / p["svg"]).read_text(encoding="utf-8") for p in report["pages"]]


def grid(svg):
    rows = {}
    for x, y, text in TEXT.findall(svg):
        rows.setdefault(float(y), []).append((float(x), html.unescape(text)))
    return [[t for _, t in sorted(cells)] for _, cells in sorted(rows.items())]


def xf(ifmt):
    return rec(0x00E0, struct.pack("<HHHHHHHHHH", 0, ifmt, 0, 0, 0, 0, 0, 0, 0, 0))


def fmt(ifmt, code):
    return rec(0x041E, struct.pack("<HHB", ifmt, len(code), 0) + code.encode("latin-1"))


def num(row, col, value, xf_index):
    return rec(0x0203, cell_head(row, col, xf_index) + struct.pack("<d", value))


def print_area(sheet_index, first_row, last_row, first_col, last_col):
    """A NAME record of the built-in Print_Area over one area of sheet `sheet_index` (1-based)."""
    rgce = struct.pack("<BHHHHH", 0x3B, 0, first_row, last_row, first_col, last_col)
    return rec(0x0018, struct.pack("<HBBHHH4B", 0x0020, 0, 1, len(rgce), 0, sheet_index, 0, 0, 0, 0)
               + b"\x00\x06" + rgce)


def xlwt_book(fill):
    book = xlwt.Workbook()
    fill(book)
    import io
    buf = io.BytesIO()
    book.save(buf)
    return buf.getvalue()


def test_xlwt_number_formats_apply_as_in_xlsx(tmp_path):
    def fill(book):
        sheet = book.add_sheet("Sheet1")
        for c in range(6):
            sheet.col(c).width = (18 if c in (1, 2) else 11) * 256  # wide enough for every text
        sheet.write(0, 0, datetime.date(1947, 1, 8), xlwt.easyxf(num_format_str="M/D/YYYY"))
        sheet.write(0, 1, datetime.datetime(2016, 6, 13, 18, 30), xlwt.easyxf(num_format_str="YYYY-MM-DD HH:MM"))
        sheet.write(0, 2, 1234567.891, xlwt.easyxf(num_format_str="#,##0.00"))
        sheet.write(0, 3, 0.1234, xlwt.easyxf(num_format_str="0.0%"))
        sheet.write(0, 4, 0.1 + 0.2)
        sheet.write(0, 5, -1234, xlwt.easyxf(num_format_str="#,##0;(#,##0)"))
    _, pages = convert(tmp_path, xlwt_book(fill))
    assert grid(pages[0])[0] == ["1/8/1947", "2016-06-13 18:30", "1,234,567.89", "12.3%", "0.3", "(1,234)"]


@pytest.mark.parametrize("globals_records,xf_index,value,shown", [
    (b"", 15, 45122.0, "45122"),                                      # no XF records: General
    (b"".join(xf(0) for _ in range(16)) + xf(14), 16, 45122.0, "7/15/2023"),   # built-in 14
    (b"".join(xf(0) for _ in range(16)) + xf(22), 16, 45122.75, "7/15/2023 18:00"),
    (fmt(164, "d mmmm yyyy") + b"".join(xf(0) for _ in range(16)) + xf(164), 16, 45122.0, "15 July 2023"),
    # The 1904 date system: serial 0 is 1 January 1904.
    (rec(0x0022, struct.pack("<H", 1)) + b"".join(xf(0) for _ in range(16)) + xf(14), 16, 0.0, "1/1/1904"),
    (b"".join(xf(0) for _ in range(16)) + xf(10), 16, 0.1234, "12.34%"),
    (b"".join(xf(0) for _ in range(16)) + xf(14), 99, 45122.0, "45122"),   # an XF index past the list
])
def test_format_records_give_the_cell_text(tmp_path, globals_records, xf_index, value, shown):
    wide = rec(0x007D, struct.pack("<HHHHHH", 0, 0, 20 * 256, 15, 0, 0))  # COLINFO: column A 20 digits wide
    data = xls_bytes(workbook([("Sheet1", wide + num(0, 0, value, xf_index))], globals_records=globals_records))
    _, pages = convert(tmp_path, data)
    assert grid(pages[0])[0] == [shown]


def test_print_area_limits_the_pages_to_the_area(tmp_path):
    cells = b"".join(num(r, c, r * 10 + c, 15) for r in range(6) for c in range(5))
    data = xls_bytes(workbook([("Sheet1", cells), ("Other", num(0, 0, 7, 15))],
                              globals_records=print_area(1, 1, 2, 1, 2)))
    report, pages = convert(tmp_path, data)
    assert report["page_count"] == 2
    # B2:C3 only: no other cell is shown.
    assert grid(pages[0]) == [["11", "12"], ["21", "22"]]
    assert "region B2:C3" in pages[0]
    assert grid(pages[1]) == [["7"]]


def test_print_area_beyond_the_values_gives_one_blank_page(tmp_path):
    data = xls_bytes(workbook([("Sheet1", num(0, 0, 1, 15))], globals_records=print_area(1, 100, 120, 3, 4)))
    report, pages = convert(tmp_path, data)
    assert report["page_count"] == 1
    assert grid(pages[0]) == [] and "region D101:E121" in pages[0]
