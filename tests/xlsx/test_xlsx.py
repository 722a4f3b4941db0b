"""XLSX workbooks converted end to end: sheets and pages, cell texts under number formats,
styles, merged cells, formulas without cached values, conditional formats, manual breaks,
print settings, drawings and the errors of the converter, with workbooks built part by part."""

import html
import json
import re

import pytest

from lanternquill import _native
from xlsx_builder import (CHART_REL, DRAWING_REL, IMAGE_REL, MAIN_NS, REL_NS, cell, package, rels, row,
                          shared_strings_xml, sheet_xml, styles_xml, workbook_xml)

TEXT_NODE = re.compile(r'<text id="(cell-text-\d+-\d+)"[^>]*>\s*<tspan([^>]*)>([^<]*)</tspan>')


def convert(tmp_path, data, name="book.xlsx", **options):
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]
    return report, pages


def texts(svg):
    """Cell text by (row, column)."""
    found = {}
    for node_id, _attrs, text in TEXT_NODE.findall(svg):
        _, _, r, c = node_id.split("-")
        found[(int(r), int(c))] = html.unescape(text)
    return found


def tspan_attrs(svg, r, c):
    for node_id, attrs, _text in TEXT_NODE.findall(svg):
        if node_id == f"cell-text-{r}-{c}":
            return attrs
    raise AssertionError(f"no text at {r},{c}")


def convert_error(tmp_path, data, **options):
    source = tmp_path / "book.xlsx"
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(ValueError) as info:
        _native._convert_json(str(source), str(out), **options)
    return str(info.value)


# ---- number formats ------------------------------------------------------------------------

# (format id or custom code, stored value, shown text)
FORMAT_CASES = [
    (0, "1234.5", "1234.5"),
    (0, "0.30000000000000004", "0.3"),
    (0, "1e3", "1000"),
    ("General", "123456789012345678", "123456789012346000"),
    (3, "1234567.891", "1,234,568"),
    (4, "-1234.5", "-1,234.50"),
    (9, "0.1234", "12%"),
    (10, "0.1234", "12.34%"),
    # The exponent with its sign and the digits the code pads it to.
    (11, "12345", "1.23E+04"),
    ("0E+00", "12345", "1E+04"),
    (37, "-1234", "(1,234)"),
    ("$#,##0;($#,##0)", "-1234", "($1,234)"),
    # The minus sign leads the text, before a currency symbol.
    (5, "-1234", "-$1,234"),
    # Ties round away from zero, on the decimal the workbook stored.
    (1, "2.5", "3"),
    (1, "3.5", "4"),
    (1, "-2.5", "-3"),
    (2, "0.125", "0.13"),
    (2, "1.005", "1.01"),
    (14, "45000", "3/15/2023"),
    (22, "45000.75", "3/15/2023 18:00"),
    (18, "0.75", "6:00 PM"),
    (18, "0.5", "12:00 PM"),
    (18, "0", "12:00 AM"),
    (46, "1.5", "36:00:00"),
    (47, repr(1.5 / 86400), "00:01.5"),
    # Serials 1 to 59 count from 31 December 1899; 60 is the spreadsheet's 29 February 1900.
    (14, "1", "1/1/1900"),
    (14, "59", "2/28/1900"),
    (14, "60", "2/29/1900"),
    (14, "61", "3/1/1900"),
    ("dddd", "60", "Thursday"),
    ("yyyy-mm-dd hh:mm", "45000.5", "2023-03-15 12:00"),
    ("mmmm d, yyyy", "45000", "March 15, 2023"),
    ("dddd", "45000", "Wednesday"),
    ("h:mm:ss", "45000.1", "2:24:00"),
    ("[Red]0.00", "3.14159", "3.14"),
    (14, "3000000", "3000000"),
    ("General", "1234.5", "1234.5"),
    ("0.0%", "-0.0005", "-0.1%"),
    (2, "abc", "abc"),
]


@pytest.fixture(scope="module")
def format_page(tmp_path_factory):
    custom = {}
    xfs = []
    rows = []
    for i, (fmt, value, _shown) in enumerate(FORMAT_CASES):
        if isinstance(fmt, str):
            fmt = custom.setdefault(fmt, 164 + len(custom))
        xfs.append(f'<xf numFmtId="{fmt}" fontId="0" fillId="0" borderId="0"/>')
        rows.append(row(i + 1, cell(f"A{i + 1}", value, s=i)))
    num_fmts = "".join(f'<numFmt numFmtId="{i}" formatCode="{html.escape(code, quote=True)}"/>' for code, i in custom.items())
    # A column wide enough for every text: narrow cells round or hide numbers.
    wide = '<cols><col min="1" max="1" width="40" customWidth="1"/></cols>'
    data = package([sheet_xml("".join(rows), before=wide)], styles=styles_xml(num_fmts=num_fmts, xfs="".join(xfs)))
    _report, pages = convert(tmp_path_factory.mktemp("formats"), data)
    return texts(pages[0])


@pytest.mark.parametrize("index", range(len(FORMAT_CASES)),
                         ids=[f"{c[0]}:{c[1]}" for c in FORMAT_CASES])
def test_number_format_shows_the_spreadsheet_text(format_page, index):
    assert format_page[(index + 1, 1)] == FORMAT_CASES[index][2]


def test_date1904_counts_from_1904(tmp_path):
    data = package([sheet_xml(row(1, cell("A1", "0", s=1)))], pr='<workbookPr date1904="1"/>',
                   styles=styles_xml(xfs='<xf numFmtId="0"/><xf numFmtId="14"/>'))
    _, pages = convert(tmp_path, data)
    assert texts(pages[0])[(1, 1)] == "1/1/1904"


# ---- sheets, strings and styles -----------------------------------------------------------

def test_sheets_become_pages_in_workbook_order_hidden_ones_left_out(tmp_path):
    workbook = (f'<?xml version="1.0"?><workbook xmlns="{MAIN_NS}" xmlns:r="{REL_NS}"><sheets>'
                '<sheet name="Visible" sheetId="1" r:id="rId1"/><sheet name="Secret" state="hidden" sheetId="2" r:id="rId2"/>'
                '<sheet name="Deep" state="veryHidden" sheetId="3" r:id="rId3"/><sheet name="NoRel" sheetId="4"/>'
                "</sheets></workbook>")
    sheets = [sheet_xml(row(1, cell("A1", str(i)))) for i in range(3)]
    report, pages = convert(tmp_path, package(sheets, workbook=workbook))
    assert [p["number"] for p in report["pages"]] == [1]
    titles = [re.search(r"<title>(.*)</title>", p).group(1) for p in pages]
    assert titles == ["Visible"]
    assert "hidden and very-hidden worksheets are left out of the pages" in report["warnings"]
    assert "<desc>Worksheet Visible region A1:A1 rendered as an SVG grid</desc>" in pages[0]
    assert 'data-source-format="xlsx"' in pages[0]


def test_shared_inline_boolean_and_error_cells(tmp_path):
    strings = shared_strings_xml("<si><t>plain</t></si>", "<si><r><rPr><b/></rPr><t>a</t></r><r><t>b</t></r></si>",
                                 "<si/>", "<si></si>", "<si><t>x &amp; y</t></si>")
    cells = row(1, cell("A1", "0", t="s"), cell("B1", "1", t="s"), cell("C1", "4", t="s"), cell("D1", "99", t="s"),
                cell("E1", t="inlineStr", inline="<r><t>ab</t></r><r><t>cd</t></r>"),
                cell("F1", "1", t="b"), cell("G1", "0", t="b"), cell("H1", "#DIV/0!", t="e"))
    _, pages = convert(tmp_path, package([sheet_xml(cells)], strings=strings))
    assert texts(pages[0]) == {(1, 1): "plain", (1, 2): "ab", (1, 3): "x & y", (1, 4): "99", (1, 5): "abcd",
                               (1, 6): "TRUE", (1, 7): "FALSE", (1, 8): "#DIV/0!"}


@pytest.mark.parametrize("target, part", [
    ("strings/table.xml", "xl/strings/table.xml"),
    ("/xl/sst1.xml", "xl/sst1.xml"),
])
def test_shared_strings_are_read_from_the_part_the_workbook_names(tmp_path, target, part):
    strings = shared_strings_xml("<si><t>named</t></si>")
    data = package([sheet_xml(row(1, cell("A1", "0", t="s")))], extra={part: strings},
                   workbook_rels=[("rIdS", REL_NS + "/sharedStrings", target)])
    _, pages = convert(tmp_path, data)
    assert texts(pages[0]) == {(1, 1): "named"}


def test_missing_shared_strings_and_styles_are_no_error(tmp_path):
    _, pages = convert(tmp_path, package([sheet_xml(row(1, cell("A1", "3", t="s"), cell("B1", "2.5")))]))
    assert texts(pages[0]) == {(1, 1): "3", (1, 2): "2.5"}


def test_later_cell_at_the_same_place_wins_and_missing_references_follow_the_row(tmp_path):
    cells = row(1, cell("A1", "1"), cell("A1", "2")) + '<row r="3"><c><v>7</v></c><c><v>8</v></c></row>'
    _, pages = convert(tmp_path, package([sheet_xml(cells)]))
    assert texts(pages[0]) == {(1, 1): "2", (3, 1): "7", (3, 2): "8"}


STYLED = styles_xml(
    fonts='<font><sz val="11"/><name val="Calibri"/></font>'
          '<font><b/><i/><sz val="14"/><color rgb="FF1F4E79"/><name val="Arial"/></font>'
          '<font><b val="0"/><i val="false"/></font>',
    fills='<fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>'
          '<fill><patternFill patternType="solid"><fgColor rgb="FFFFFF00"/></patternFill></fill>',
    borders='<border/><border><left style="medium"><color rgb="FFFF0000"/></left><top style="dashed"/>'
            '<bottom style="none"/><right style="double"/></border>',
    xfs='<xf/><xf fontId="1" fillId="2" borderId="1"/><xf fontId="2"/>'
        '<xf><alignment horizontal="center"/></xf><xf><alignment horizontal="right"/></xf>')


def test_fonts_fills_borders_and_alignment(tmp_path):
    cells = row(1, cell("A1", "styled", t="str", s=1), cell("B1", "plain", t="str", s=2),
                cell("C1", "mid", t="str", s=3), cell("D1", "right", t="str", s=4), cell("E1", "12"))
    _, pages = convert(tmp_path, package([sheet_xml(cells)], styles=STYLED))
    svg = pages[0]
    a1 = tspan_attrs(svg, 1, 1)
    assert 'font-family="Arial, Helvetica, &apos;Liberation Sans&apos;, sans-serif"' in a1 and 'font-size="14"' in a1 and 'font-weight="700"' in a1
    assert 'font-style="italic"' in a1 and 'fill="#1F4E79"' in a1
    # val="0" and val="false" turn bold and italic off.
    b1 = tspan_attrs(svg, 1, 2)
    assert 'font-weight="400"' in b1 and 'font-style="normal"' in b1
    assert re.search(r'<path id="cell-fill-1-1" d="M 0 0 H 48 V 15 H 0 Z"[^>]*fill="#FFFF00"', svg)
    assert re.search(r'id="cell-border-1-1-0" d="M 0 0 V 15"[^>]*stroke="#FF0000"[^>]*stroke-width="1.5"', svg)
    assert re.search(r'id="cell-border-1-1-1" d="M 48 0 V 15"[^>]*stroke-width="2.25"', svg)
    assert re.search(r'id="cell-border-1-1-2" d="M 0 0 H 48"[^>]*stroke-width="0.75"', svg)
    assert "cell-border-1-1-3" not in svg
    anchors = {m.group(1): (m.group(2), m.group(3)) for m in
               re.finditer(r'<text id="cell-text-1-(\d)" x="([^"]+)" y="[^"]+" text-anchor="(\w+)"', svg)}
    assert anchors["2"] == ("51", "start")
    assert anchors["3"] == ("120", "middle")
    assert anchors["4"] == ("189", "end")
    assert anchors["5"] == ("237", "end")


def test_merged_range_draws_once_over_the_whole_range(tmp_path):
    cells = row(2, cell("B2", "merged", t="str", s=1), cell("C2", "hidden", t="str", s=1)) + row(3, cell("C3", "x", t="str"))
    sheet = sheet_xml(cells, after='<mergeCells count="1"><mergeCell ref="B2:D4"/></mergeCells>')
    _, pages = convert(tmp_path, package([sheet], styles=STYLED))
    svg = pages[0]
    assert texts(svg) == {(2, 2): "merged"}
    assert re.search(r'id="cell-fill-2-2" d="M 48 15 H 192 V 60 H 48 Z"', svg)
    assert "cell-fill-2-3" not in svg
    # The sheet spans 192 by 60 (its text clip runs to the last column and row), on Letter
    # paper at the default margins: a sheet without a pageSetup prints as its defaults say.
    assert 'd="M 48 0 H 192 V 60 H 48 Z"' in svg
    assert 'width="612pt" height="792pt"' in svg and 'transform="matrix(1 0 0 1 50.4 54)"' in svg


def test_column_widths_row_heights_and_hidden_ones(tmp_path):
    sheet = sheet_xml(row(1, cell("A1", "1"), cell("B1", "2"), cell("C1", "3")) +
                      row(2, cell("A2", "4"), attrs=' ht="30"') + row(3, cell("A3", "5"), attrs=' hidden="1"'),
                      before='<cols><col min="1" max="1" width="10"/><col min="2" max="2" hidden="true" width="9"/></cols>')
    _, pages = convert(tmp_path, package([sheet]))
    svg = pages[0]
    assert texts(svg) == {(1, 1): "1", (1, 3): "3", (2, 1): "4"}
    # 52.5 + 0 + 48 wide; 15 + 30 + 0 high (the text clip of column C spans the sheet).
    assert 'd="M 52.5 0 H 100.5 V 45 H 52.5 Z"' in svg


# ---- formulas ------------------------------------------------------------------------------

# Formula cells without cached values, evaluated; (formula, shown text).
FORMULA_CASES = [
    ("1+2*3", "7"),
    ("(1+2)*3", "9"),
    ("2^3^2", "64"),
    ("-2^2", "4"),
    ("10-4-3", "3"),
    ("8/2/2", "2"),
    ("50%", "0.5"),
    ("IF(0,1/0,2)", "2"),
    ("IF(1,2,1/0)", "2"),
    ("IF(A1>1,\"big\",\"small\")", "big"),
    ("AVERAGE(Z1:Z3)", "#DIV/0!"),
    ("1/0", "#DIV/0!"),
    ("SUM(Z1:Z3)", "0"),
    ("SUM(A1:A3)", "15"),
    ("AVERAGE(A1:A3)", "5"),
    ("COUNT(A1:B3)", "3"),
    ("COUNTA(A1:B3)", "5"),
    ("COUNTIF(A1:A3,\">=5\")", "2"),
    ("SUMIF(B1:B3,\"a*\",A1:A3)", "2"),
    ("ROUND(2.5,0)", "3"),
    ("ROUND(-2.5,0)", "-3"),
    ("ROUND(1234.5,-2)", "1200"),
    ("ROUND(2.675,2)", "2.68"),
    ("LEN(12.5)", "4"),
    ("TRIM(\"  a \t b  \")", "a b"),
    ("_xlfn.CONCAT(1,2)", "12"),
    ("concat(1.5,TRUE)", "1.51"),
    ("VLOOKUP(\"APPLE\",B1:C3,2,FALSE)", "red"),
    # General shows the 15 significant digits a spreadsheet keeps.
    ("0.1+0.2", "0.3"),
    ("Other!A1*2", "84"),
    ("'My Sheet'!B2+1", "8"),
    ("Rate*10", "5"),
    ("MAX(A1:A3)-MIN(A1:A3)", "6"),
    ("AND(1,0)+OR(1,0)*10+NOT(0)*100", "110"),
]


def formula_book(cached_extra=""):
    cells = [row(1, cell("A1", "2"), cell("B1", "apple", t="str"), cell("C1", "red", t="str")),
             row(2, cell("A2", "5"), cell("B2", "kiwi", t="str"), cell("C2", "green", t="str")),
             row(3, cell("A3", "8"), cell("C3", "blue", t="str"))]
    for i, (formula, _shown) in enumerate(FORMULA_CASES):
        cells.append(row(10 + i, cell(f"E{10 + i}", f=html.escape(formula, quote=False))))
    cells.append(cached_extra)
    main = sheet_xml("".join(cells))
    other = sheet_xml(row(1, cell("A1", "42")))
    named = sheet_xml(row(2, cell("B2", "7")) + row(4, cell("A4", "0.5")))
    return package([main, other, named], names=["Main", "Other", "My Sheet"],
                   defined="<definedName name=\"Rate\">'My Sheet'!$A$4</definedName>")


@pytest.fixture(scope="module")
def formula_page(tmp_path_factory):
    _report, pages = convert(tmp_path_factory.mktemp("formulas"), formula_book())
    return texts(pages[0]), pages[0]


@pytest.mark.parametrize("index", range(len(FORMULA_CASES)), ids=[c[0] for c in FORMULA_CASES])
def test_formula_without_cached_value_is_evaluated(formula_page, index):
    found, _svg = formula_page
    assert found.get((10 + index, 5)) == FORMULA_CASES[index][1]


def test_cached_values_are_kept_and_failures_are_listed(tmp_path):
    cells = (row(1, cell("A1", "99", f="1+1"), cell("B1", f="C1"), cell("C1", f="B1")) +
             row(2, cell("A2", f="1&amp;2"), cell("B2", f="#N/A"), cell("C2", f="A1+nosuch")))
    report, pages = convert(tmp_path, package([sheet_xml(cells)]))
    assert texts(pages[0]) == {(1, 1): "99"}
    # B1 and C1 refer to each other: the cell met again inside its own evaluation reads as
    # its stored (empty) text, so both end blank without a failure.
    notice = "XLSX formulas without cached values could not be evaluated in A2, B2, C2"
    assert report["pages"][0]["warnings"] == [notice]
    assert report["warnings"] == [notice]


def test_failure_list_names_eight_cells_then_an_ellipsis(tmp_path):
    cells = row(1, *[cell(f"{chr(65 + i)}1", f="1+") for i in range(10)])
    report, _ = convert(tmp_path, package([sheet_xml(cells)]))
    assert report["warnings"] == ["XLSX formulas without cached values could not be evaluated in "
                                  "A1, B1, C1, D1, E1, F1, G1, H1, \u2026"]


def test_formula_result_takes_the_cell_number_format(tmp_path):
    data = package([sheet_xml(row(1, cell("A1", f="0.1+0.2", s=1)))], styles=styles_xml(xfs='<xf/><xf numFmtId="2"/>'))
    _, pages = convert(tmp_path, data)
    assert texts(pages[0]) == {(1, 1): "0.30"}


def test_deep_formula_fails_as_an_ordinary_evaluation_failure(tmp_path):
    deep = "(" * 5000 + "1" + ")" * 5000
    report, pages = convert(tmp_path, package([sheet_xml(row(1, cell("A1", f=deep), cell("B1", f="(((1)))")))]))
    assert texts(pages[0]) == {(1, 2): "1"}
    assert report["warnings"] == ["XLSX formulas without cached values could not be evaluated in A1"]


# ---- conditional formats -------------------------------------------------------------------

def cf_sheet(rows, rules):
    return sheet_xml(rows, after=rules)


def test_colour_scale_data_bar_and_top_n_notice(tmp_path):
    values = "".join(row(i + 1, cell(f"A{i + 1}", str(v)), cell(f"B{i + 1}", str(v))) for i, v in enumerate([0, 5, 10]))
    rules = ('<conditionalFormatting sqref="A1:A3"><cfRule type="colorScale" priority="1"><colorScale>'
             '<cfvo type="min"/><cfvo type="max"/><color rgb="FFF8696B"/><color rgb="FF63BE7B"/></colorScale></cfRule>'
             '</conditionalFormatting>'
             '<conditionalFormatting sqref="B1:B3"><cfRule type="dataBar" priority="2"><dataBar>'
             '<cfvo type="min"/><cfvo type="max"/><color rgb="FF638EC6"/></dataBar></cfRule>'
             '<cfRule type="top10" priority="3" rank="1"/></conditionalFormatting>')
    report, pages = convert(tmp_path, package([cf_sheet(values, rules)]))
    svg = pages[0]
    fills = dict(re.findall(r'id="cell-fill-(\d+)-1" d="[^"]*"[^>]*fill="(#[0-9A-F]{6})"', svg))
    assert fills == {"1": "#F8696B", "2": "#AE9473", "3": "#63BE7B"}
    # Bars over the inner width 46 from 1 point in: 10 % for the minimum, 90 % for the maximum.
    bars = {m[0]: (m[1], m[2]) for m in re.findall(r'id="cell-data-bar-(\d+)-2" d="M ([\d.]+) [\d.]+ H ([\d.]+)', svg)}
    assert bars["1"] == ("49", "53.6")
    assert bars["3"] == ("49", "90.4")
    assert 'fill-opacity="0.65"' in svg
    assert report["pages"][0]["warnings"] == ["XLSX conditional-format rule top10 is not yet rendered"]


def test_cell_value_rule_reads_the_sheet_it_names(tmp_path):
    dxfs = '<dxf><font><color rgb="FF9C0006"/></font><fill><patternFill><fgColor rgb="FFFFC7CE"/></patternFill></fill></dxf>'
    rules = ('<conditionalFormatting sqref="A1:A2"><cfRule type="cellIs" dxfId="0" priority="1" operator="greaterThan">'
             '<formula>Limits!$A$1</formula></cfRule></conditionalFormatting>'
             '<conditionalFormatting sqref="B1"><cfRule type="expression" dxfId="0" priority="2">'
             '<formula>Limits!A1&gt;5</formula></cfRule></conditionalFormatting>')
    main = cf_sheet(row(1, cell("A1", "3"), cell("B1", "x", t="str"), cell("D1", "1")) + row(2, cell("A2", "20")), rules)
    limits = sheet_xml(row(1, cell("A1", "10")))
    data = package([main, limits], names=["Main", "Limits"], styles=styles_xml(xfs="<xf/>", dxfs=dxfs))
    _, pages = convert(tmp_path, data)
    svg = pages[0]
    # A1 (3) is not above Limits!A1 (10) although Main!A1 would be; A2 (20) is.
    assert "cell-fill-1-1" not in svg
    assert re.search(r'id="cell-fill-2-1"[^>]*fill="#FFC7CE"', svg)
    assert 'fill="#9C0006"' in tspan_attrs(svg, 2, 1)
    assert re.search(r'id="cell-fill-1-2"[^>]*fill="#FFC7CE"', svg)


def test_blank_and_text_rules_with_stop_if_true(tmp_path):
    dxfs = ('<dxf><fill><patternFill><fgColor rgb="FF00FF00"/></patternFill></fill></dxf>'
            '<dxf><fill><patternFill><fgColor rgb="FFFF0000"/></patternFill></fill></dxf>')
    rules = ('<conditionalFormatting sqref="A1:C1"><cfRule type="containsText" text="AP" dxfId="0" priority="1" stopIfTrue="1"/>'
             '<cfRule type="containsBlanks" dxfId="1" priority="2"/><cfRule type="notContainsBlanks" dxfId="1" priority="3"/>'
             '</conditionalFormatting>')
    sheet = cf_sheet(row(1, cell("A1", "apple", t="str"), cell("B1", "   ", t="str"), cell("C1", "kiwi", t="str")), rules)
    _, pages = convert(tmp_path, package([sheet], styles=styles_xml(xfs="<xf/>", dxfs=dxfs)))
    fills = dict(re.findall(r'id="cell-fill-1-(\d)"[^>]*fill="(#[0-9A-F]{6})"', pages[0]))
    assert fills == {"1": "#00FF00", "2": "#FF0000", "3": "#FF0000"}


# ---- pages, breaks and print settings -------------------------------------------------------

def numbered_rows(count, columns=1):
    return "".join(row(r, *[cell(f"{chr(64 + c)}{r}", str(r * 10 + c)) for c in range(1, columns + 1)])
                   for r in range(1, count + 1))


def titles_of(pages):
    return [re.search(r"<title>(.*)</title>", p).group(1) for p in pages]


def test_manual_row_break_splits_the_sheet(tmp_path):
    sheet = sheet_xml(numbered_rows(30), after='<rowBreaks count="2" manualBreakCount="2"><brk id="10" max="16383" man="1"/>'
                                             '<brk id="10" man="1"/><brk id="20" man="0"/></rowBreaks>')
    report, pages = convert(tmp_path, package([sheet]))
    assert titles_of(pages) == ["Sheet1 (1/2)", "Sheet1 (2/2)"]
    assert "<desc>Worksheet Sheet1 region A1:A10 rendered as an SVG grid</desc>" in pages[0]
    assert "<desc>Worksheet Sheet1 region A11:A30 rendered as an SVG grid</desc>" in pages[1]
    assert max(texts(pages[1])) == (30, 1) and min(texts(pages[1])) == (11, 1)
    # The later page's cells are shifted up by the ten rows above them.
    assert 'id="cell-region-2-11-1"' in pages[1] and "matrix(1 0 0 1 0 -150)" in pages[1]


def test_page_setup_splits_by_paper_and_repeats_title_rows(tmp_path):
    setup = ('<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
             '<pageSetup paperSize="9" orientation="landscape"/>')
    workbook = workbook_xml(["Sheet1"], defined='<definedName name="_xlnm.Print_Titles" localSheetId="0">Sheet1!$1:$1</definedName>')
    report, pages = convert(tmp_path, package([sheet_xml(numbered_rows(80, 2), after=setup)], workbook=workbook))
    # A4 landscape: (595.28 - 108) / 1 - 15 points of title row leave 31 rows per page.
    assert report["pages"][0]["width_points"] == 841.89 and report["pages"][0]["height_points"] == 595.28
    assert titles_of(pages) == ["Sheet1 (1/3)", "Sheet1 (2/3)", "Sheet1 (3/3)"]
    second = texts(pages[1])
    assert second[(1, 1)] == "11" and min(r for r, _ in second if r > 1) == 32
    assert 'id="sheet-region-2"' in pages[1] and "matrix(1 0 0 1 50.4 54)" in pages[1]


def test_fit_to_width_scales_the_page(tmp_path):
    sheet = sheet_xml(numbered_rows(2, 20), before='<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>',
                      after='<printOptions horizontalCentered="1"/><pageSetup fitToWidth="1" fitToHeight="0"/>')
    report, pages = convert(tmp_path, package([sheet]))
    assert len(pages) == 1
    # 20 columns of 48 points on 511.2 available points: scale 0.5325.
    assert "matrix(0.5325 0 0 0.5325 50.4 54)" in pages[0]


def test_print_area_limits_the_region(tmp_path):
    workbook = workbook_xml(["Data"], defined='<definedName name="_xlnm.Print_Area" localSheetId="0">Data!$B$2:$C$3</definedName>')
    _, pages = convert(tmp_path, package([sheet_xml(numbered_rows(5, 4))], names=["Data"], workbook=workbook))
    assert "<desc>Worksheet Data region B2:C3 rendered as an SVG grid</desc>" in pages[0]
    assert set(texts(pages[0])) == {(2, 2), (2, 3), (3, 2), (3, 3)}


# ---- drawings -----------------------------------------------------------------------------

PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082")
XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"


def drawing_xml(*anchors):
    return (f'<?xml version="1.0"?><xdr:wsDr xmlns:xdr="{XDR}" xmlns:a="{A}" xmlns:r="{REL_NS}">'
            + "".join(anchors) + "</xdr:wsDr>")


def marker(tag, col, row):
    return f"<xdr:{tag}><xdr:col>{col}</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>{row}</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:{tag}>"


def picture(name, rel, hidden=False):
    return (f'<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name="{name}" descr="alt {name}"'
            + (' hidden="1"' if hidden else "") + f'/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed="{rel}"/></xdr:blipFill></xdr:pic>')


def drawing_book(anchors, drawing_rels, image=PNG):
    sheet = sheet_xml(numbered_rows(3), after='<drawing r:id="rIdD"/>')
    return package([sheet], sheet_rels={0: rels(("rIdD", DRAWING_REL, "../drawings/drawing1.xml"))},
                   extra={"xl/drawings/drawing1.xml": drawing_xml(*anchors),
                          "xl/drawings/_rels/drawing1.xml.rels": rels(*drawing_rels),
                          "xl/media/image1.bin": image, "xl/charts/chart1.xml": "<c:chartSpace/>"})


def test_pictures_shapes_and_chart_frames(tmp_path):
    shape = ('<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="3" name="Box"/></xdr:nvSpPr><xdr:spPr><a:prstGeom prst="ellipse"/>'
             '<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill><a:ln w="25400"><a:solidFill><a:schemeClr val="accent1"/></a:solidFill></a:ln>'
             '</xdr:spPr><xdr:txBody><a:p><a:r><a:rPr sz="1400"/><a:t>one</a:t></a:r></a:p><a:p><a:r><a:t>two</a:t></a:r></a:p></xdr:txBody></xdr:sp>')
    anchors = [
        '<xdr:twoCellAnchor>' + marker("from", 1, 1) + marker("to", 3, 2) + picture("Logo", "rIdI") + "<xdr:clientData/></xdr:twoCellAnchor>",
        '<xdr:oneCellAnchor>' + marker("from", 0, 0) + f'<xdr:ext cx="{100 * 12700}" cy="{50 * 12700}"/>' + picture("Logo2", "rIdI") + "</xdr:oneCellAnchor>",
        '<xdr:oneCellAnchor>' + marker("from", 0, 0) + f'<xdr:ext cx="{80 * 12700}" cy="{40 * 12700}"/>' + shape + "</xdr:oneCellAnchor>",
        '<xdr:absoluteAnchor><xdr:pos x="0" y="0"/>' + f'<xdr:ext cx="{90 * 12700}" cy="{60 * 12700}"/>'
        '<xdr:graphicFrame><xdr:nvGraphicFramePr><xdr:cNvPr id="4" name="Chart 1"/></xdr:nvGraphicFramePr>'
        '<a:graphic><a:graphicData><c:chart xmlns:c="x" r:id="rIdC"/></a:graphicData></a:graphic></xdr:graphicFrame></xdr:absoluteAnchor>',
        '<xdr:oneCellAnchor>' + marker("from", 0, 0) + f'<xdr:ext cx="12700" cy="12700"/>' + picture("Web", "rIdX") + "</xdr:oneCellAnchor>",
        '<xdr:oneCellAnchor>' + marker("from", 0, 0) + f'<xdr:ext cx="12700" cy="12700"/>' + picture("Gone", "rIdI", hidden=True) + "</xdr:oneCellAnchor>",
    ]
    data = drawing_book(anchors, [("rIdI", IMAGE_REL, "../media/image1.bin"), ("rIdC", CHART_REL, "../charts/chart1.xml"),
                                  ("rIdX", IMAGE_REL, "http://example.com/x.png", "External")])
    report, pages = convert(tmp_path, data)
    svg = pages[0]
    assert svg.count("data:image/png;base64,iVBORw0KGgo") == 2
    assert re.search(r'id="drawing-image-1-1" href="[^"]*" x="48" y="15" width="96" height="15"', svg)
    assert re.search(r'id="drawing-image-1-2" href="[^"]*" x="0" y="0" width="100" height="50"', svg)
    assert re.search(r'id="drawing-shape-1-3" d="M 0 20 A 40 20 0 1 0 80 20 A 40 20 0 1 0 0 20 Z"[^>]*fill="#FF0000"'
                     r'[^>]*stroke="#4472C4"[^>]*stroke-width="2"', svg)
    lines = re.findall(r'id="drawing-text-1-3-(\d)" x="3" y="([\d.]+)"', svg)
    assert lines == [("1", "14"), ("2", "28")]
    # The chart part holds no chart-type element and no series: a bar chart's empty axes.
    assert 'id="drawing-chart-1-4-axes" d="M 36 8 V 32 H 78"' in svg
    assert report["warnings"] == ["external drawing image http://example.com/x.png was not fetched"]
    assert "Gone" not in svg


# ---- errors and limits ---------------------------------------------------------------------

def test_missing_workbook_part(tmp_path):
    import io
    import zipfile
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        z.writestr("xl/worksheets/sheet1.xml", sheet_xml())
    assert convert_error(tmp_path, out.getvalue()) == "invalid input: XLSX is missing xl/workbook.xml"


def test_empty_sheet_list(tmp_path):
    data = package([], workbook=workbook_xml([]))
    assert convert_error(tmp_path, data) == ("invalid input: XLSX declares no worksheets; xl/workbook.xml has an empty "
                                             "sheets list")


def test_more_sheets_than_pages(tmp_path):
    data = package([sheet_xml(), sheet_xml(), sheet_xml()])
    assert convert_error(tmp_path, data, max_pages=2) == "safety limit exceeded: XLSX contains 3 worksheets; maximum is 2"


def test_pagination_beyond_max_pages_leaves_no_pages(tmp_path):
    sheet = sheet_xml(numbered_rows(6), after='<rowBreaks><brk id="2"/><brk id="4"/></rowBreaks>')
    source = tmp_path / "book.xlsx"
    source.write_bytes(package([sheet]))
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(ValueError, match="XLSX pagination exceeds 2 pages"):
        _native._convert_json(str(source), str(out), max_pages=2)
    # The two pages written before the third was refused are removed with the failure.
    assert list(out.iterdir()) == []


def test_sheet_relationship_missing(tmp_path):
    workbook = (f'<?xml version="1.0"?><workbook xmlns="{MAIN_NS}" xmlns:r="{REL_NS}"><sheets>'
                '<sheet name="Lost" sheetId="1" r:id="rId9"/></sheets></workbook>')
    assert convert_error(tmp_path, package([sheet_xml()], workbook=workbook)) == (
        "invalid input: worksheet relationship rId9 for Lost is missing")


def test_event_budget_names_the_worksheet(tmp_path):
    data = package([sheet_xml(numbered_rows(50))])
    message = convert_error(tmp_path, data, max_xml_events=100)
    assert message == ("safety limit exceeded: worksheet Sheet1 exceeds 100 XML events; "
                       "raise the max_xml_events option to convert it")


def test_cells_beyond_the_grid_are_ignored_with_a_notice(tmp_path):
    report, pages = convert(tmp_path, package([sheet_xml(row(1, cell("A1", "1"), cell("XFE1", "2")) +
                                                         row(2000000, cell("A2000000", "3")))]))
    assert texts(pages[0]) == {(1, 1): "1"}
    assert report["warnings"] == ["XLSX cells, ranges or anchors beyond the sheet grid of 1048576 rows and 16384 "
                                  "columns were ignored"]


def test_picture_drawn_many_times_shares_the_page_budget(tmp_path):
    # An 8 MiB picture anchored seven times: each drawn copy counts, and the page's 64 MiB
    # embedding budget holds five of them.
    image = PNG + bytes(8 * 1024 * 1024 - len(PNG))
    anchors = ['<xdr:oneCellAnchor>' + marker("from", 0, i) + f'<xdr:ext cx="12700" cy="12700"/>' +
               picture(f"Pic{i}", "rIdI") + "</xdr:oneCellAnchor>" for i in range(7)]
    data = drawing_book(anchors, [("rIdI", IMAGE_REL, "../media/image1.bin")], image=image)
    report, pages = convert(tmp_path, data)
    assert pages[0].count("<image ") == 5
    assert report["warnings"] == ["XLSX picture Pic5 was not embedded: the image budget is spent",
                                  "XLSX picture Pic6 was not embedded: the image budget is spent"]


# ---- text expansion ------------------------------------------------------------------------

def sheet_naming_one_string(rows, columns):
    return sheet_xml("".join(row(r, *(f'<c t="s"><v>0</v></c>' for _ in range(columns)))
                             for r in range(1, rows + 1)))


# Each cell that names a shared string shows a copy of it: a 200 KB workbook whose 100,000
# cells name one 39 KB string asks for 3.9 GB of text and is refused as the legacy workbook
# reader refuses it, before it holds more than the budget.
def test_a_shared_string_repeated_past_the_text_budget_is_refused(tmp_path):
    strings = shared_strings_xml("<si><t>" + "word " * 6553 + "</t></si>")
    data = package([sheet_naming_one_string(2000, 50)], strings=strings)
    assert len(data) < 300_000
    assert convert_error(tmp_path, data) == ("safety limit exceeded: XLSX worksheet Sheet1 text expands "
                                             "beyond 134217728 bytes")
    assert list((tmp_path / "out").iterdir()) == []


# ---- print grid ----------------------------------------------------------------------------

@pytest.mark.parametrize("options,grid", [
    ("", False),                                           # absent: not printed, as the schema says
    ('<printOptions gridLines="0" gridLinesSet="1"/>', False),
    ('<printOptions horizontalCentered="1"/>', False),
    ('<printOptions gridLines="1"/>', True),
    ('<printOptions gridLines="true" gridLinesSet="1"/>', True),
])
def test_cell_grid_is_printed_only_where_the_print_options_ask(tmp_path, options, grid):
    sheet = sheet_xml(row(1, cell("A1", "5"), cell("B1", "6")), after=options)
    _report, pages = convert(tmp_path, package([sheet]))
    assert ('id="sheet-grid-1"' in pages[0]) == grid
    assert ('stroke="#D9D9D9"' in pages[0]) == grid
    assert texts(pages[0]) == {(1, 1): "5", (1, 2): "6"}
