"""Legacy Excel (BIFF8 and BIFF5) workbooks converted end to end: sheets printed on paper
over as many pages as they need, page titles, cell texts, the fixed notices, and the errors of the
container step, the record preflight and the page budget. Workbooks come from xlwt or are
assembled record by record (tests/biff_builder.py) where a writer cannot make the case."""

import datetime
import html
import json
import re
import struct
import zipfile
import io

import pytest
import xlwt

from lanternquill import _native
from biff_builder import (bof, boolerr, boundsheet, continued, dimensions, eof, formula, label, label_sst,
                          merged, mulrk, number, rec, rk, sst, string, workbook, xls_bytes)
from cfb_builder import CompoundFile

FORMATTING = "Excel cell formatting, merged-cell layout, charts, drawings, and embedded objects are not reproduced"
FORMULAS = "Formula cells use cached results; formulas are not recalculated, and macros are never executed"
HIDDEN = "hidden and very-hidden worksheets are left out of the pages"
ALL_HIDDEN = "hidden and very-hidden worksheets are included in the preview"

TEXT = re.compile(r'<text [^>]*\bx="([\d.]+)" y="([\d.]+)"[^>]*>\s*<tspan[^>]*>([^<]*)</tspan>')


def run(tmp_path, data, name="book.xls"):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    return source, out


def convert(tmp_path, data, **options):
    source, out = run(tmp_path, data)
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]
    return report, pages


def convert_error(tmp_path, data, **options):
    source, out = run(tmp_path, data)
    with pytest.raises(ValueError) as info:
        _native._convert_json(str(source), str(out), **options)
    return str(info.value), sorted(p.name for p in out.glob("page-*.svg"))


def grid(svg):
    """The texts of the printed page, row by row (a row without text is no row)."""
    rows = {}
    for x, y, text in TEXT.findall(svg):
        rows.setdefault(float(y), []).append((float(x), html.unescape(text)))
    return [[t for _, t in sorted(cells)] for _, cells in sorted(rows.items())]


def title(svg):
    return html.unescape(re.search(r"<title>(.*)</title>", svg).group(1))


def desc(svg):
    return html.unescape(re.search(r"<desc>(.*)</desc>", svg).group(1))


def xlwt_book(fill):
    book = xlwt.Workbook()
    fill(book)
    buf = io.BytesIO()
    book.save(buf)
    return buf.getvalue()


def one_sheet(records, name="Sheet1", globals_records=b""):
    return xls_bytes(workbook([(name, records)], globals_records))


# ---- sheets and pages ----------------------------------------------------------------------


def test_empty_sheet_gives_one_page_with_the_two_notices(tmp_path):
    report, pages = convert(tmp_path, xlwt_book(lambda b: b.add_sheet("Sheet1")))
    assert len(pages) == 1
    assert title(pages[0]) == "Sheet1 (empty worksheet)"
    assert desc(pages[0]) == "Empty Excel worksheet 'Sheet1'"
    assert grid(pages[0]) == [["Worksheet"], ["No populated cells"]]
    assert report["source_format"] == "xls"
    assert report["pages"][0]["warnings"] == [FORMATTING, FORMULAS]
    assert report["warnings"] == [FORMATTING, FORMULAS]
    assert 'data-source-format="xls"' in pages[0]


def test_single_cell_keeps_the_sheet_numbering(tmp_path):
    _, pages = convert(tmp_path, xlwt_book(lambda b: b.add_sheet("Sheet1").write(4, 2, "only")))
    assert title(pages[0]) == "Sheet1"
    assert desc(pages[0]) == "Worksheet Sheet1 region A1:C5 rendered as an SVG grid"
    assert grid(pages[0]) == [["only"]]


SOURCE_ID = re.compile(r'data-source-id="[^"!]*!([A-Z]+[0-9]+)"')


@pytest.mark.parametrize("paper, portrait, size, spans", [
    # Letter within 1-inch margins holds 9 columns of 48 points and 50 rows of 12.75.
    (1, True, (612, 792), [("A1", "I50"), ("A51", "I60"), ("J1", "M50"), ("J51", "M60")]),
    # A4 turned holds all 13 columns and 35 rows.
    (9, False, (841.89, 595.28), [("A1", "M35"), ("A36", "M60")]),
], ids=["letter-portrait", "a4-landscape"])
def test_a_sheet_prints_on_its_paper_within_its_margins_down_then_across(tmp_path, paper, portrait, size, spans):
    def fill(book):
        sheet = book.add_sheet("Sheet1")
        sheet.paper_size_code = paper
        sheet.portrait = portrait
        sheet.print_centered_horz = False
        sheet.left_margin = sheet.right_margin = sheet.top_margin = sheet.bottom_margin = 1.0
        for r in range(60):
            for c in range(13):
                sheet.write(r, c, f"{r}:{c}")
    report, pages = convert(tmp_path, xlwt_book(fill))
    assert [title(p) for p in pages] == [f"Sheet1 ({i}/{len(spans)})" for i in range(1, len(spans) + 1)]
    assert all((p["width_points"], p["height_points"]) == size for p in report["pages"])
    assert [(ids[0], ids[-1]) for ids in (SOURCE_ID.findall(p) for p in pages)] == spans
    # The cells start at the top-left margin.
    assert re.search(r'id="sheet-region-1" transform="matrix\(1 0 0 1 72 72\)"', pages[0])


def test_gaps_inside_the_range_are_empty_cells(tmp_path):
    def fill(book):
        sheet = book.add_sheet("Data")
        sheet.write(1, 1, "b2")
        sheet.write(3, 3, "d4")
    _, pages = convert(tmp_path, xlwt_book(fill))
    assert title(pages[0]) == "Data"
    assert grid(pages[0]) == [["b2"], ["d4"]]
    (b2_x, b2_y, _), (d4_x, d4_y, _) = TEXT.findall(pages[0])
    assert float(d4_x) > float(b2_x) and float(d4_y) > float(b2_y)


def test_pages_are_numbered_across_sheets_in_workbook_order(tmp_path):
    def fill(book):
        book.add_sheet("First").write(0, 0, 1)
        book.add_sheet("Second")
        book.add_sheet("Third").write(0, 0, "x")
    report, pages = convert(tmp_path, xlwt_book(fill))
    assert [p["number"] for p in report["pages"]] == [1, 2, 3]
    assert [title(p).split(" ")[0] for p in pages] == ["First", "Second", "Third"]


@pytest.mark.parametrize("visibility", [1, 2], ids=["hidden", "very-hidden"])
def test_hidden_sheets_are_on_no_page_and_noted_on_every_page(tmp_path, visibility):
    data = xls_bytes(workbook([("Shown", number(0, 0, 1)), ("Secret", number(0, 0, 2), visibility),
                               ("After", number(0, 0, 3))]))
    report, pages = convert(tmp_path, data)
    assert [grid(p)[0] for p in pages] == [["1"], ["3"]]
    assert [p["number"] for p in report["pages"]] == [1, 2]
    assert all(p["warnings"] == [FORMATTING, FORMULAS, HIDDEN] for p in report["pages"])
    assert report["warnings"] == [FORMATTING, FORMULAS, HIDDEN]


def test_a_workbook_hiding_every_sheet_shows_them_all(tmp_path):
    data = xls_bytes(workbook([("Secret", number(0, 0, 2), 1)]))
    report, pages = convert(tmp_path, data)
    assert [grid(p)[0] for p in pages] == [["2"]]
    assert report["warnings"] == [FORMATTING, FORMULAS, ALL_HIDDEN]


# ---- cell texts ----------------------------------------------------------------------------

VALUE_CASES = [
    ("integer", number(0, 0, 3.0), "3"),
    ("tenth", number(0, 0, 0.1), "0.1"),
    # General numbers print as the spreadsheet programs show them in a default column.
    ("large", number(0, 0, 1e21), "1E+21"),
    ("small", number(0, 0, 1.5e-7), "1.5E-07"),
    # General shows a stored negative zero as the spreadsheet does.
    ("negative-zero", number(0, 0, -0.0), "0"),
    ("nan", number(0, 0, float("nan")), "NaN"),
    ("infinity", number(0, 0, float("-inf")), "-inf"),
    ("rk-integer", rk(0, 0, (-12 << 2 | 2) & 0xFFFFFFFF), "-12"),
    ("rk-hundredths", rk(0, 0, 1234 << 2 | 3), "12.34"),
    ("rk-float", rk(0, 0, (struct.unpack("<Q", struct.pack("<d", 2.5))[0] >> 32) & 0xFFFFFFFC), "2.5"),
    # Without an XF record that gives them a date format, serials stay numbers.
    ("date-serial", number(0, 0, 45122.0), "45122"),
    ("date-time-serial", number(0, 0, 45123.5), "45123.5"),
    ("general-float", number(0, 0, 0.1 + 0.2), "0.3"),
    ("true", boolerr(0, 0, 1), "true"),
    ("false", boolerr(0, 0, 0), "false"),
    ("div0", boolerr(0, 0, 0x07, True), "#DIV/0!"),
    ("na", boolerr(0, 0, 0x2A, True), "#N/A"),
    ("name", boolerr(0, 0, 0x1D, True), "#NAME?"),
    ("null", boolerr(0, 0, 0x00, True), "#NULL!"),
    ("num", boolerr(0, 0, 0x24, True), "#NUM!"),
    ("ref", boolerr(0, 0, 0x17, True), "#REF!"),
    ("value", boolerr(0, 0, 0x0F, True), "#VALUE!"),
    ("data", boolerr(0, 0, 0x2B, True), "#DATA!"),
    ("label", label(0, 0, "plain text"), "plain text"),
    ("label-wide", label(0, 0, "\u65e5\u672c \U0001F600"), "\u65e5\u672c \U0001F600"),
    ("formula-number", formula(0, 0, 42.25), "42.25"),
    ("formula-text", formula(0, 0, kind=0) + string("cached"), "cached"),
    ("formula-bool", formula(0, 0, kind=1, code=1), "true"),
    ("formula-error", formula(0, 0, kind=2, code=0x07), "#DIV/0!"),
    # An empty text draws nothing: the row's first text is B1's.
    ("formula-empty", formula(0, 0, kind=3) + number(0, 1, 1), "1"),
]


@pytest.mark.parametrize("records,shown", [c[1:] for c in VALUE_CASES], ids=[c[0] for c in VALUE_CASES])
def test_cell_value_texts(tmp_path, records, shown):
    _, pages = convert(tmp_path, one_sheet(records))
    assert (grid(pages[0]) or [[""]])[0][0] == shown


def test_xlwt_values_show_under_their_number_formats(tmp_path):
    def fill(book):
        sheet = book.add_sheet("Sheet1")
        sheet.col(0).width = 12 * 256  # a default column prints this date as #####
        sheet.write(0, 0, datetime.date(2023, 7, 15), xlwt.easyxf(num_format_str="YYYY-MM-DD"))
        sheet.write(0, 1, True)
        sheet.write(0, 2, 0.1)
        sheet.write(0, 3, "Gr\u00fc\u00dfe \u2713")
        sheet.write(0, 4, 1234567)
    _, pages = convert(tmp_path, xlwt_book(fill))
    assert grid(pages[0])[0] == ["2023-07-15", "true", "0.1", "Gr\u00fc\u00dfe \u2713", "1234567"]


def test_shared_strings_across_continue_records(tmp_path):
    # 2000 strings of 10 characters overflow one record; one wide string starts exactly at
    # a CONTINUE and another is split in the middle of its characters.
    strings = [f"s{i:08d}x" for i in range(2000)] + ["\u0416" * 5000, "tail"]
    cells = b"".join(label_sst(i // 10, i % 10, i) for i in range(0, 2002, 97)) + label_sst(300, 0, 2000)
    cells += label_sst(301, 0, 2001)
    _, pages = convert(tmp_path, one_sheet(cells, globals_records=sst(strings)))
    texts = [cell for p in pages for row in grid(p) for cell in row if cell]
    assert "s00000097x" in texts and "s00001940x" in texts and "tail" in texts
    assert any(t.startswith("\u0416\u0416") for t in texts)


def test_cell_text_of_65536_bytes_converts_and_one_more_fails(tmp_path):
    fits = "\u3042" * 21845 + "a"  # 65535 + 1 UTF-8 bytes
    convert(tmp_path / "a", xlwt_book(lambda b: b.add_sheet("Sheet1").write(0, 0, fits)))
    message, _ = convert_error(tmp_path / "b", xlwt_book(lambda b: b.add_sheet("Sheet1").write(0, 0, fits + "b")))
    assert message == "safety limit exceeded: Excel worksheet 'Sheet1' contains a cell larger than 65536 bytes"


def test_biff5_book_stream_in_its_code_page(tmp_path):
    codepage = rec(0x0042, struct.pack("<H", 1251))
    stream = workbook([("\u041b\u0438\u0441\u0442", label(0, 0, "\u041f\u0440\u0438\u0432\u0435\u0442", biff8=False)
                        + number(1, 0, 7))], codepage, biff8=False)
    _, pages = convert(tmp_path, xls_bytes(stream, name="Book"))
    assert title(pages[0]) == "\u041b\u0438\u0441\u0442"
    assert grid(pages[0]) == [["\u041f\u0440\u0438\u0432\u0435\u0442"], ["7"]]


def test_cells_after_an_embedded_chart_substream_belong_to_the_sheet(tmp_path):
    chart = bof(dt=0x0020) + number(9, 9, 99) + eof()
    _, pages = convert(tmp_path, one_sheet(number(0, 0, 1) + chart + number(1, 0, 2)))
    assert grid(pages[0]) == [["1"], ["2"]]


# ---- limits --------------------------------------------------------------------------------


@pytest.mark.parametrize("second, expected", [
    pytest.param(b"".join(number(r, 0, r) for r in range(80)),
                 "Excel workbook pagination would create 3 pages; maximum is 2",
                 id="a later sheet passes the page budget"),
    pytest.param(number(0, 0, 1) + number(2000, 249, 2), "Excel worksheet 1 spans 500250 cells; maximum is 500000",
                 id="a later sheet spans too many cells"),
])
def test_page_budget_is_refused_before_the_first_page(tmp_path, second, expected):
    # Every sheet is measured before anything is drawn: the first sheet's pages are never
    # written when a later sheet takes the workbook past its limits.
    first = b"".join(number(r, 0, r) for r in range(41))
    data = xls_bytes(workbook([("One", first), ("Two", second)]))
    message, written = convert_error(tmp_path, data, max_pages=2)
    assert message == "safety limit exceeded: " + expected
    assert written == []


def test_used_range_of_500000_cells_passes_and_larger_fails(tmp_path):
    # Exactly 500000 cells pass the span checks and reach the page budget: the two pages that
    # hold the corners (the blank pages between them are not printed).
    corners = number(0, 0, 1) + number(1999, 249, 2)
    message, _ = convert_error(tmp_path / "a", one_sheet(corners), max_pages=1)
    assert message == "safety limit exceeded: Excel workbook pagination would create 2 pages; maximum is 1"
    message, _ = convert_error(tmp_path / "b", one_sheet(number(0, 0, 1) + number(2000, 249, 2)))
    assert message == "safety limit exceeded: Excel worksheet 0 spans 500250 cells; maximum is 500000"


def test_input_above_64_mib_is_refused_by_the_converter(tmp_path):
    source, out = run(tmp_path, xlwt_book(lambda b: b.add_sheet("Sheet1").write(0, 0, 1)))
    with open(source, "r+b") as f:
        f.truncate(67108865)  # sparse: cheap to write and to read
    with pytest.raises(ValueError) as info:
        _native._convert_json(str(source), str(out))
    assert str(info.value) == "safety limit exceeded: legacy Excel workbook exceeds maximum bytes (67108864)"


# ---- container -----------------------------------------------------------------------------


def patched_length(data, name, length):
    """The compound file with the directory entry of stream `name` given another length."""
    utf16 = name.encode("utf-16-le") + b"\0\0"
    at = data.index(utf16)
    return data[:at + 0x78] + struct.pack("<Q", length) + data[at + 0x80:]


def big_stream():
    return workbook([("Sheet1", b"".join(number(r, 0, r) for r in range(300)))])


CONTAINER_CASES = [
    ("not-compound", b"PK\x03\x04 not a compound file at all" + b"\0" * 600,
     "invalid input: legacy Excel file is not a valid compound workbook: compound file signature is missing"),
    ("no-stream", xls_bytes(b"\0" * 100, name="WordDocument"),
     "invalid input: Excel compound file is missing Workbook stream"),
    ("stream-too-long", patched_length(xls_bytes(big_stream()), "Workbook", 67108865),
     "safety limit exceeded: Excel Workbook stream is 67108865 bytes; maximum is 67108864"),
    ("stream-short", patched_length(xls_bytes(big_stream()), "Workbook", len(big_stream()) + 2048),
     "invalid input: Excel Workbook stream ended before its declared length"),
]


@pytest.mark.parametrize("data,expected", [c[1:] for c in CONTAINER_CASES], ids=[c[0] for c in CONTAINER_CASES])
def test_container_errors(tmp_path, data, expected):
    assert convert_error(tmp_path, data) == (expected, [])


def test_zip_workbook_named_xls_fails_at_the_container(tmp_path):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as zf:
        zf.writestr("[Content_Types].xml", "<Types/>")
        zf.writestr("xl/workbook.xml", "<workbook/>")
    message, _ = convert_error(tmp_path, buf.getvalue())
    assert message.startswith("invalid input: legacy Excel file is not a valid compound workbook: ")


def test_encrypted_workbook_is_refused_by_the_cell_reader(tmp_path):
    filepass = rec(0x002F, struct.pack("<HHH", 1, 1, 1) + b"\0" * 48)
    message, _ = convert_error(tmp_path, one_sheet(number(0, 0, 1), globals_records=filepass))
    assert message == "invalid input: invalid Excel workbook: the workbook is encrypted"


def test_unknown_biff_version_is_refused(tmp_path):
    stream = rec(0x0809, struct.pack("<HHHH", 0x0400, 5, 0, 0)) + eof()
    message, _ = convert_error(tmp_path, xls_bytes(stream))
    assert message == "invalid input: invalid Excel workbook: BIFF version 0x0400 is not supported"


def test_workbook_without_sheets(tmp_path):
    message, _ = convert_error(tmp_path, xls_bytes(bof() + eof()))
    assert message == "invalid input: Excel workbook contains no worksheets"


def test_shared_string_reference_past_the_table_is_malformed(tmp_path):
    message, _ = convert_error(tmp_path, one_sheet(label_sst(0, 0, 5), globals_records=sst(["a"])))
    assert message == "invalid input: Excel parser rejected malformed cells in worksheet 'Sheet1'"


def test_malformed_globals_record_of_the_cell_reader(tmp_path):
    # A BOUNDSHEET long enough for the preflight but without the name the reader needs.
    stream = bof() + rec(0x0085, struct.pack("<IBB", 0, 0, 0)) + eof()
    stream = stream[:len(bof())] + rec(0x0085, struct.pack("<IBB", len(stream), 0, 0)) + eof() + bof(0x10) + eof()
    message, _ = convert_error(tmp_path, xls_bytes(stream))
    assert message == "invalid input: Excel parser rejected a malformed BIFF record"


def test_cell_reader_keeps_its_own_text_budget_past_an_embedded_substream(tmp_path):
    # The preflight stops at the first EOF (the embedded chart's); the cells after it are
    # bounded by the reader: 683 copies of a 65535-character string exceed 128 MiB of text.
    chart = bof(dt=0x0020) + eof()
    cells = number(0, 0, 1) + chart + b"".join(label_sst(1 + i // 200, i % 200, 0) for i in range(683))
    message, _ = convert_error(tmp_path, one_sheet(cells, globals_records=sst(["\u3042" * 65535])))
    assert message == ("invalid input: cannot read Excel worksheet 'Sheet1': "
                       "the worksheet text expands beyond 134217728 bytes")
