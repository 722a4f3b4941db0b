"""Binary workbooks (XLSB) packed by hand: values, page splits, notices and every refusal."""

import html
import io
import json
import re
import struct
import zipfile

import pytest

from lanternquill import _native
import xlsb_builder as xb

TSPAN = re.compile(r"<tspan[^>]*>([^<]*)</tspan>")
TITLE = re.compile(r"<title>([^<]*)</title>")

NOTICE_VALUES = ("XLSB cells are shown as values; formula recalculation, cell styles, merged-cell layout, "
                 "charts, and drawings are not reproduced")
NOTICE_MACROS = "VBA macros are never executed; chartsheets and dialog sheets are omitted"
NOTICE_OTHER = "non-worksheet Excel sheet types were omitted"
NOTICE_HIDDEN = "hidden and very-hidden worksheets are included in the preview"


def convert(tmp_path, data, **options):
    source = tmp_path / "book.xlsb"
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]
    return report, pages


def convert_error(tmp_path, data, **options):
    source = tmp_path / "book.xlsb"
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(ValueError) as info:
        _native._convert_json(str(source), str(out), **options)
    assert list(out.iterdir()) == []
    return str(info.value)


def cells_of(svg):
    return [html.unescape(t) for t in TSPAN.findall(svg)]


def one_sheet(dim, rows, strings=None, **kw):
    return xb.package([("Sheet1", xb.sheet_bin(dim, rows), 0)], strings=strings, **kw)


# ---- values ---------------------------------------------------------------------------------

VALUE_CASES = [
    (xb.RK, xb.rk_int(42), "42"),
    (xb.RK, xb.rk_int(-7), "-7"),
    (xb.RK, xb.rk_int(1234) | 1, "12.34"),             # integer RK in hundredths
    (xb.RK, 0x3FF00000, "1"),                           # top bits of the double 1.0
    (xb.RK, 0x3FF00000 | 1, "0.01"),                    # the double 1.0 in hundredths
    (xb.REAL, 3.0, "3"),
    (xb.REAL, 0.1, "0.1"),
    (xb.REAL, 1e21, "1000000000000000000000"),
    (xb.REAL, 1.5e-7, "0.00000015"),
    (xb.REAL, -0.0, "-0"),
    (xb.REAL, float("nan"), "NaN"),
    (xb.REAL, float("inf"), "inf"),
    (xb.REAL, float("-inf"), "-inf"),
    (xb.REAL, 45123.5, "45123.5"),                      # a date-time stays its serial
    (xb.BOOL, 1, "true"),
    (xb.BOOL, 0, "false"),
    (xb.ERROR, 0x07, "#DIV/0!"),
    (xb.ERROR, 0x2A, "#N/A"),
    (xb.ERROR, 0x1D, "#NAME?"),
    (xb.ERROR, 0x00, "#NULL!"),
    (xb.ERROR, 0x24, "#NUM!"),
    (xb.ERROR, 0x17, "#REF!"),
    (xb.ERROR, 0x0F, "#VALUE!"),
    (xb.INLINE, "Grüße 🎉", "Grüße 🎉"),
    (xb.SST, 1, "second"),
    (xb.FSTR, "cached text", "cached text"),
    (xb.FNUM, 2.5, "2.5"),
    (xb.FBOOL, 1, "true"),
    (xb.FERR, 0x2A, "#N/A"),
]


@pytest.fixture(scope="module")
def value_page(tmp_path_factory):
    rows = {i: [xb.cell(0, rtype, value)] for i, (rtype, value, _) in enumerate(VALUE_CASES)}
    data = one_sheet((0, len(VALUE_CASES) - 1, 0, 0), rows, strings=["first", "second"])
    report, pages = convert(tmp_path_factory.mktemp("values"), data)
    assert len(pages) == 1
    return cells_of(pages[0])


@pytest.mark.parametrize("index", range(len(VALUE_CASES)))
def test_cell_values_show_as_plain_texts(value_page, index):
    assert value_page[0] == "A"
    assert value_page[1 + index] == VALUE_CASES[index][2]


def test_report_carries_the_notices_and_pages_the_xlsb_stamp(tmp_path):
    data = xb.package([("Data", xb.sheet_bin((0, 0, 0, 0), {0: [xb.cell(0, xb.RK, xb.rk_int(1))]}), 0),
                       ("Chart", None, 0),
                       ("Secret", xb.sheet_bin((0, 0, 0, 0), {}), 2)])
    report, pages = convert(tmp_path, data)
    assert report["source_format"] == "xlsb"
    assert report["warnings"] == [NOTICE_VALUES, NOTICE_MACROS, NOTICE_OTHER, NOTICE_HIDDEN]
    assert [p["warnings"] for p in report["pages"]] == [report["warnings"]] * 2
    assert [TITLE.search(p).group(1) for p in pages] == [
        "Data \u2014 rows 1\u20131, columns A\u2013A", "Secret \u2014 rows 1\u20131, columns A\u2013A"]


def test_plain_workbook_has_only_the_two_fixed_notices(tmp_path):
    report, _ = convert(tmp_path, one_sheet((0, 0, 0, 0), {}))
    assert report["warnings"] == [NOTICE_VALUES, NOTICE_MACROS]


def test_empty_used_range_gives_one_page_with_one_empty_cell(tmp_path):
    report, pages = convert(tmp_path, one_sheet((0, 0, 0, 0), {}))
    assert len(pages) == 1
    assert TITLE.search(pages[0]).group(1) == "Sheet1 \u2014 rows 1\u20131, columns A\u2013A"
    assert cells_of(pages[0]) == ["A", ""]


def test_used_range_b2_n42_gives_four_pages_rows_outside_columns_inside(tmp_path):
    rows = {r: [xb.cell(c, xb.RK, xb.rk_int(r * 100 + c)) for c in range(1, 14)] for r in range(1, 42)}
    report, pages = convert(tmp_path, one_sheet((1, 41, 1, 13), rows))
    titles = [TITLE.search(p).group(1) for p in pages]
    assert titles == [
        "Sheet1 \u2014 rows 2\u201341, columns B\u2013M",
        "Sheet1 \u2014 rows 2\u201341, columns N\u2013N",
        "Sheet1 \u2014 rows 42\u201342, columns B\u2013M",
        "Sheet1 \u2014 rows 42\u201342, columns N\u2013N",
    ]
    assert [p["number"] for p in report["pages"]] == [1, 2, 3, 4]
    first = cells_of(pages[0])
    assert first[:12] == [chr(ord("B") + i) for i in range(12)]
    assert first[12:14] == ["101", "102"]
    assert cells_of(pages[1])[:2] == ["N", "113"]
    assert cells_of(pages[3]) == ["N", "4113"]
    assert 'Excel Binary Workbook worksheet \'Sheet1\', rows 2\u201341, columns B\u2013M' in pages[0]


def test_later_cell_at_the_same_place_wins_and_records_may_come_unsorted(tmp_path):
    rows = {0: [xb.cell(1, xb.INLINE, "b"), xb.cell(0, xb.INLINE, "first"), xb.cell(0, xb.INLINE, "second")]}
    _, pages = convert(tmp_path, one_sheet((0, 0, 0, 1), rows))
    assert cells_of(pages[0]) == ["A", "B", "second", "b"]


def test_max_pages_is_checked_before_any_page(tmp_path):
    rows = {r: [xb.cell(0, xb.RK, xb.rk_int(r))] for r in range(41)}
    message = convert_error(tmp_path, one_sheet((0, 40, 0, 0), rows), max_pages=1)
    assert "XLSB workbook pagination would create 2 pages; maximum is 1" in message


def test_a_later_sheet_past_the_page_limit_leaves_no_page_of_the_earlier_ones(tmp_path):
    # convert_error checks that the output directory stays empty.
    first = xb.sheet_bin((0, 0, 0, 0), {0: [xb.cell(0, xb.RK, xb.rk_int(1))]})
    second = xb.sheet_bin((0, 40, 0, 0), {r: [xb.cell(0, xb.RK, xb.rk_int(r))] for r in range(41)})
    data = xb.package([("One", first, 0), ("Two", second, 0)])
    message = convert_error(tmp_path, data, max_pages=2)
    assert message == "safety limit exceeded: XLSB workbook pagination would create 3 pages; maximum is 2"


# ---- package and structure refusals ---------------------------------------------------------

def zip_of(parts):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data in parts.items():
            z.writestr(name, data)
    return buf.getvalue()


def minimal_parts():
    sheet = xb.sheet_bin((0, 0, 0, 0), {})
    return {
        "xl/workbook.bin": xb.workbook_bin([("Sheet1", "rId1", 0)]),
        "xl/_rels/workbook.bin.rels": xb.rels_xml({"rId1": ("worksheets/sheet1.bin", xb.WORKSHEET_REL)}),
        "xl/worksheets/sheet1.bin": sheet,
    }


def with_part(name, data):
    parts = minimal_parts()
    parts[name] = data
    return zip_of(parts)


def with_workbook(sheets, tail=None, targets=None, external=()):
    parts = minimal_parts()
    parts["xl/workbook.bin"] = xb.workbook_bin(sheets, tail)
    if targets is not None:
        parts["xl/_rels/workbook.bin.rels"] = xb.rels_xml(targets, external)
    return zip_of(parts)


def sheet_with(records):
    return with_part("xl/worksheets/sheet1.bin", records)


DIM_A1_D4 = xb.record(xb.DIM, struct.pack("<IIII", 0, 3, 0, 3))

REFUSALS = [
    ("not a zip", b"PK\x03\x04 not really", "invalid XLSB ZIP package: "),
    ("unsafe entry", with_part("xl/../other.bin", b""), "XLSB package has an unsafe part name"),
    ("missing workbook", zip_of({"xl/_rels/workbook.bin.rels": b""}), "XLSB package is missing xl/workbook.bin"),
    ("missing rels", zip_of({"xl/workbook.bin": b""}), "XLSB package is missing xl/_rels/workbook.bin.rels"),
    # record layer
    ("three-byte type", with_part("xl/workbook.bin", b"\x94\x81\x01\x00"),
     "XLSB record type uses an unsupported varint"),
    ("truncated type", with_part("xl/workbook.bin", b"\x94"), "XLSB record type is truncated"),
    ("truncated length", with_part("xl/workbook.bin", b"\x01"), "XLSB record length is truncated"),
    ("long length", with_part("xl/workbook.bin", b"\x01\x80\x80\x80\x80\x80"),
     "XLSB record length varint is too long"),
    ("huge record", with_part("xl/workbook.bin", b"\x01" + xb.varint(8388609)),
     "XLSB record is 8388609 bytes; maximum is 8388608"),
    ("record past part", with_part("xl/workbook.bin", b"\x01\x05ab"), "XLSB record exceeds its part"),
    # workbook part
    ("empty properties", with_part("xl/workbook.bin", xb.record(xb.WB_PROPS)),
     "XLSB workbook properties record is empty"),
    ("no terminator", with_part("xl/workbook.bin", xb.sheet_entry("Sheet1", "rId1")),
     "XLSB workbook is missing its sheet-directory terminator"),
    ("only skipped entry", with_workbook([("Sheet1", None, 0)]),
     "XLSB workbook is missing its sheet-directory terminator"),
    ("bad visibility", with_workbook([("Sheet1", "rId1", 3)]), "XLSB sheet has an invalid visibility state"),
    ("truncated entry", with_part("xl/workbook.bin", xb.record(xb.SHEET_ENTRY, b"\0" * 8)),
     "XLSB sheet-directory record is truncated"),
    ("external target", with_workbook([("Sheet1", "rId1", 0)], targets={
        "rId1": ("worksheets/sheet1.bin", xb.WORKSHEET_REL)}, external=("rId1",)),
     "XLSB sheet relationship 'rId1' is missing or external"),
    ("unknown id", with_workbook([("Sheet1", "rId9", 0)]), "XLSB sheet relationship 'rId9' is missing or external"),
    ("escaping target", with_workbook([("Sheet1", "rId1", 0)], targets={
        "rId1": ("../worksheets/sheet1.bin", xb.WORKSHEET_REL)}),
     "XLSB worksheet relationship escapes the package"),
    ("macro sheet", with_workbook([("Sheet1", "rId1", 0)], targets={
        "rId1": ("macrosheets/sheet1.bin", xb.WORKSHEET_REL)}),
     "unsupported XLSB sheet part 'xl/macrosheets/sheet1.bin'"),
    ("bad name utf16", with_part("xl/workbook.bin", xb.record(xb.SHEET_ENTRY, struct.pack("<II", 0, 1) + xb.wide(
        "rId1") + struct.pack("<IH", 1, 0xDC00)) + xb.record(xb.SHEETS_END) + xb.record(xb.CALC_PROPS)),
     "XLSB worksheet name is not UTF-16"),
    ("no names terminator", with_workbook([("Sheet1", "rId1", 0)], tail=b""),
     "XLSB workbook is missing its names terminator"),
    ("short extern", with_workbook([("Sheet1", "rId1", 0)], tail=xb.record(xb.EXTERN_SHEETS, b"\0")),
     "XLSB external-sheet record is truncated"),
    ("extern table", with_workbook([("Sheet1", "rId1", 0)], tail=xb.record(xb.EXTERN_SHEETS, struct.pack("<I", 2))),
     "XLSB external-sheet table is malformed"),
    ("short name", with_workbook([("Sheet1", "rId1", 0)], tail=xb.record(xb.DEFINED_NAME, b"\0" * 12)),
     "XLSB defined-name record is truncated"),
    ("name formula", with_workbook([("Sheet1", "rId1", 0)], tail=xb.record(
        xb.DEFINED_NAME, b"\0" * 9 + struct.pack("<I", 1) + b"x\0" + struct.pack("<I", 50))),
     "XLSB defined-name formula extends beyond its record"),
    ("duplicate rel", with_part("xl/_rels/workbook.bin.rels", xb.rels_xml({"rId1": ("a", "t")}).replace(
        b"</Relationships>", b'<Relationship Id="rId1" Target="b"/></Relationships>')),
     "XLSB relationship entry is incomplete or duplicated"),
    ("doctype rels", with_part("xl/_rels/workbook.bin.rels", b"<!DOCTYPE x><Relationships/>"),
     "XLSB relationship XML may not declare a document type"),
    # shared strings
    ("missing item", with_part("xl/sharedStrings.bin", xb.shared_strings_bin(["a", "b"], unique=3)),
     "XLSB shared-string table is missing its header, end, or declared items"),
    ("unique above total", with_part("xl/sharedStrings.bin", xb.shared_strings_bin(["a"], unique=1, total=0)),
     "XLSB unique shared-string count exceeds total references"),
    ("repeated header", with_part("xl/sharedStrings.bin", xb.record(xb.SST_BEGIN, b"\0" * 8) * 2),
     "XLSB shared-string part repeats its header"),
    ("long item", with_part("xl/sharedStrings.bin", xb.record(xb.SST_BEGIN, struct.pack("<II", 1, 1)) + xb.record(
        xb.SST_ITEM, b"\0" + struct.pack("<I", 32768))), "XLSB shared-string length is invalid"),
    # worksheets
    ("no dimension", sheet_with(xb.record(xb.DATA_END)), "XLSB worksheet has no BrtWsDim record"),
    ("two dimensions", sheet_with(DIM_A1_D4 * 2), "XLSB worksheet contains duplicate BrtWsDim records"),
    ("dimension size", sheet_with(xb.record(xb.DIM, b"\0" * 12)), "XLSB BrtWsDim has an invalid size"),
    ("dimension bounds", sheet_with(xb.record(xb.DIM, struct.pack("<IIII", 3, 1, 0, 0))),
     "XLSB BrtWsDim bounds are invalid"),
    ("dimension span", sheet_with(xb.record(xb.DIM, struct.pack("<IIII", 0, 999, 0, 500))),
     "XLSB worksheet range spans 501000 cells"),
    ("row limit", sheet_with(DIM_A1_D4 + xb.record(xb.ROW, struct.pack("<I", 1048576))),
     "XLSB row index exceeds Excel's worksheet limit"),
    ("cell outside", sheet_with(DIM_A1_D4 + xb.row(5) + xb.cell(0, xb.RK, 2)),
     "XLSB cell record lies outside the declared sheet range"),
    ("short cell", sheet_with(DIM_A1_D4 + xb.record(xb.RK, b"\0" * 8)), "XLSB cell record is truncated"),
    ("short payload", sheet_with(DIM_A1_D4 + xb.record(xb.REAL, b"\0" * 12)),
     "XLSB cell payload is shorter than its value"),
    ("column limit", sheet_with(DIM_A1_D4 + xb.cell(16384, xb.BOOL, 1)),
     "XLSB column index exceeds Excel's worksheet limit"),
    ("inline length", sheet_with(DIM_A1_D4 + xb.record(xb.INLINE, struct.pack("<III", 0, 0, 40000))),
     "XLSB inline string length is invalid"),
    ("sst without part", sheet_with(DIM_A1_D4 + xb.cell(0, xb.SST, 0)),
     "XLSB shared-string cell index is out of range"),
    # styles
    ("short format", with_part("xl/styles.bin", xb.record(xb.NUMFMT, b"\0" * 5)), "XLSB format string is truncated"),
    ("short xf", with_part("xl/styles.bin", xb.record(xb.XF, b"\0" * 3)), "XLSB XF record is truncated"),
    ("format count", with_part("xl/styles.bin", xb.record(xb.NUMFMTS_BEGIN, struct.pack("<I", 100001))),
     "XLSB custom format count exceeds 100000"),
    ("xf count", with_part("xl/styles.bin", xb.record(xb.XFS_BEGIN, struct.pack("<I", 500001))),
     "XLSB cell format count exceeds 500000"),
]


@pytest.mark.parametrize("data,message", [c[1:] for c in REFUSALS], ids=[c[0] for c in REFUSALS])
def test_malformed_workbooks_are_refused_with_their_message(tmp_path, data, message):
    assert message in convert_error(tmp_path, data)


def test_chart_sheet_only_workbook_has_no_worksheet_list(tmp_path):
    data = xb.package([("Chart", None, 0)])
    assert "XLSB workbook has no bounded worksheet list" in convert_error(tmp_path, data)


def test_worksheet_listed_twice_and_missing_worksheet_part(tmp_path):
    (tmp_path / "a").mkdir()
    twice = with_workbook([("A", "rId1", 0), ("B", "rId1", 0)])
    assert "XLSB workbook repeats a worksheet path" in convert_error(tmp_path / "a", twice)
    parts = minimal_parts()
    del parts["xl/worksheets/sheet1.bin"]
    (tmp_path / "b").mkdir()
    assert "XLSB worksheet part 'xl/worksheets/sheet1.bin' is missing" in convert_error(tmp_path / "b", zip_of(parts))


def test_repeated_zip_entry_is_refused(tmp_path):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data in minimal_parts().items():
            z.writestr(name, data)
        with pytest.warns(UserWarning):
            z.writestr("xl/workbook.bin", b"")
    assert "XLSB package repeats ZIP entry 'xl/workbook.bin'" in convert_error(tmp_path, buf.getvalue())


def test_type_148_in_two_bytes_is_the_dimension_record(tmp_path):
    # 0x94 0x01 is the two-byte form of 148; a five-byte size whose last byte is zero is fine.
    dim = b"\x94\x01" + b"\x90\x80\x80\x80\x00" + struct.pack("<IIII", 0, 0, 0, 0)
    _, pages = convert(tmp_path, sheet_with(dim + xb.record(xb.DATA_END)))
    assert cells_of(pages[0]) == ["A", ""]
