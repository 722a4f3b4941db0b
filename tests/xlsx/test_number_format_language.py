"""The whole number-format language, XLSX and XLS alike: scaling commas, zero padding,
exponent sign and digits, engineering exponents, fractions, literal text, four sections and
conditions, colours. The first rows are the values and codes as LibreOffice 7.4 shows them."""

import html
import io
import json
import re

import pytest
import xlwt

from lanternquill import _native
from xlsx_builder import cell, package, row, shared_strings_xml, sheet_xml, styles_xml

# (value, code, shown text as LibreOffice shows it; surrounding blanks of '?' places aside)
LANGUAGE = [
    (1234567.891, "#,##0,", "1,235"),
    (42, "00000", "00042"),
    (0.99, "0.00E+00", "9.90E-01"),
    (12345.678, "0.00E+00", "1.23E+04"),
    (0.000123, "##0.0E+0", "123.0E-6"),
    (3.25, "# ?/?", "3 1/4"),
    (0.75, "# ??/??", "3/4"),
    (0, '0.00;-0.00;"zero"', "zero"),
    (7, '0" items"', "7 items"),
    (-5, '0.0;[Red]"minus "0.0', "minus 5.0"),
    # Beyond the table: the same rules in other combinations.
    (123456789, "000-00-0000", "123-45-6789"),
    (-1234.5, "$#,##0.00", "-$1,234.50"),
    (1234.5, "00.00E+00", "12.35E+02"),
    (9.999, "0.00E+00", "1.00E+01"),
    (0, "0.00E+00", "0.00E+00"),
    (1.5, "?/?", "3/2"),
    (0.3, "# ?/8", "2/8"),
    (3, "# ?/?", "3"),
    (-2.5, "# ?/?", "-2 1/2"),
    (150, '[>100]"big";[<0]"neg";"small"', "big"),
    (-3, '[>100]"big";[<0]"neg";"small"', "neg"),
    (50, '[>100]"big";[<0]"neg";"small"', "small"),
    (2500000, '#,##0.0,,"M"', "2.5M"),
    (0.123, "0.0%", "12.3%"),
    (0.5, "#.##", ".5"),
    (-7, "0;0", "7"),
    (1234.5678, "#,##0.00_);(#,##0.00)", "1,234.57"),
    (-1234.5678, "#,##0.00_);(#,##0.00)", "(1,234.57)"),
    (19.99, '[$\u20ac-407] #,##0.00', "\u20ac 19.99"),
    (5, '"Total: "General', "Total: 5"),
    (12, '\\#0', "#12"),
]

TEXT_NODE = re.compile(r'<text id="cell-text-(\d+)-(\d+)"[^>]*>\s*<tspan([^>]*)>([^<]*)</tspan>')


def preview(data, name, tmp_dir=None):
    import tempfile
    from pathlib import Path
    with tempfile.TemporaryDirectory() as folder:
        source = Path(folder) / name
        source.write_bytes(data)
        report = json.loads(_native._preview_json(str(source)))
    return [page["svg"] for page in report["pages"]]


def xlsx_book(cases, text_cells=()):
    """One cell a row in column A, each under its own code; `text_cells` adds shared-string
    cells (text, code) below them."""
    codes = [code for _value, code, *_ in cases] + [code for _text, code in text_cells]
    num_fmts = "".join(f'<numFmt numFmtId="{164 + i}" formatCode="{html.escape(c, quote=True)}"/>'
                       for i, c in enumerate(codes))
    xfs = '<xf numFmtId="0"/>' + "".join(f'<xf numFmtId="{164 + i}" applyNumberFormat="1"/>' for i in range(len(codes)))
    rows = [row(i + 1, cell(f"A{i + 1}", repr(float(v)) if isinstance(v, float) else v, s=i + 1))
            for i, (v, *_rest) in enumerate(cases)]
    base = len(cases)
    rows += [row(base + k + 1, cell(f"A{base + k + 1}", k, t="s", s=base + k + 1)) for k in range(len(text_cells))]
    strings = shared_strings_xml(*[f"<si><t>{html.escape(t)}</t></si>" for t, _c in text_cells]) if text_cells else None
    wide = '<cols><col min="1" max="1" width="40" customWidth="1"/></cols>'
    return package([sheet_xml("".join(rows), before=wide)], strings=strings,
                   styles=styles_xml(num_fmts=num_fmts, xfs=xfs))


def xlsx_cells(svg):
    return {int(r): (attrs, html.unescape(t)) for r, _c, attrs, t in TEXT_NODE.findall(svg)}


def xls_book(cases):
    book = xlwt.Workbook()
    sheet = book.add_sheet("Sheet1")
    sheet.col(0).width = 40 * 256  # as wide as the XLSX book's column
    for i, (value, code, *_rest) in enumerate(cases):
        sheet.write(i, 0, value, xlwt.easyxf(num_format_str=code))
    buf = io.BytesIO()
    book.save(buf)
    return buf.getvalue()


@pytest.fixture(scope="module")
def xlsx_page():
    return xlsx_cells(preview(xlsx_book(LANGUAGE), "language.xlsx")[0])


@pytest.fixture(scope="module")
def xls_page():
    return xlsx_cells(preview(xls_book(LANGUAGE), "language.xls")[0])


IDS = [f"{v}:{c}" for v, c, _s in LANGUAGE]


@pytest.mark.parametrize("index", range(len(LANGUAGE)), ids=IDS)
def test_xlsx_cell_shows_the_code_as_the_office_suites_do(xlsx_page, index):
    assert xlsx_page[index + 1][1].strip() == LANGUAGE[index][2]


@pytest.mark.parametrize("index", range(len(LANGUAGE)), ids=IDS)
def test_xls_cell_shows_the_same_text(xls_page, index):
    # The legacy sheet prints on the same sheet page as the XLSX one.
    assert xls_page[index + 1][1].strip() == LANGUAGE[index][2]


def test_section_colour_paints_the_cell_text(xlsx_page):
    minus = next(i for i, (v, c, _s) in enumerate(LANGUAGE) if c.startswith("0.0;[Red]"))
    assert 'fill="#FF0000"' in xlsx_page[minus + 1][0]
    assert 'fill="#FF0000"' not in xlsx_page[1][0]


@pytest.mark.parametrize("code,value,colour", [
    ("[Blue]0;[Color10]-0", 4, "#0000FF"),
    ("[Blue]0;[Color10]-0", -4, "#008000"),
    ("[green][>=10]0;[magenta]0", 12, "#00FF00"),
    ("[green][>=10]0;[magenta]0", 3, "#FF00FF"),
])
def test_colour_follows_the_chosen_section(code, value, colour):
    page = xlsx_cells(preview(xlsx_book([(value, code, "")]), "c.xlsx")[0])
    assert f'fill="{colour}"' in page[1][0]


def test_fraction_places_line_up_with_blanks():
    # '?' places keep their width as blanks: a whole number under "# ?/?" leaves three.
    page = xlsx_cells(preview(xlsx_book([(3, "# ?/?", ""), (0.75, "# ??/??", "")]), "f.xlsx")[0])
    assert page[1][1] == "3    "
    assert page[2][1].endswith("3/4 ")


def test_text_section_dresses_text_cells():
    page = xlsx_cells(preview(xlsx_book([(5, '0;-0;0;"Item: "@', "5")], text_cells=[("apple", '0;-0;0;"Item: "@'),
                                                                                      ("pear", '[Blue]"<"@">"')]),
                              "t.xlsx")[0])
    assert page[1][1] == "5"
    assert page[2][1] == "Item: apple"
    assert page[3] == (page[3][0], "<pear>") and 'fill="#0000FF"' in page[3][0]


def test_an_empty_section_hides_the_value():
    page = xlsx_cells(preview(xlsx_book([(0, "0;-0;;@", ""), (-2, "0;-0;;@", "")]), "e.xlsx")[0])
    assert 1 not in page
    assert page[2][1] == "-2"
