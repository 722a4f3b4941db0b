"""SYLK spreadsheets: cell records placed by their cursor, formulas shown as text, the
header row, ignored formatting and metadata records, the end record, a leading byte-order
mark, and the reader's errors and limits."""

import pytest

from records_helpers import convert, failure

END_MISSING = "SYLK end record was missing; input ended after the last record"
FORMULA = "SYLK formulas were preserved as inert text and not evaluated"
FORMATTING = "SYLK formatting records were ignored; cell values were retained"
METADATA = "SYLK non-cell metadata records were ignored"


def texts(case):
    return [t for t in case.texts() if t]


@pytest.mark.parametrize("source, shown, warnings", [
    ("ID;PWXL\nC;Y1;X1;K\"Name\"\nC;X2;K\"Qty\"\nC;Y2;X1;K\"apple\"\nC;X2;K3\nE\n",
     ["Name", "Qty", "apple", "3"], []),
    ("ID;P\nC;Y2;X3;K5\nC;K7\nE\n", ["7"], []),
    ("ID;P\nF;Y4;X2;FG0G\nC;K\"x\"\nE\n", ["x"], [FORMATTING]),
    ('ID;P\nC;Y1;X1;K"a;b ""q"""\nE\n', ['a;b "q"'], []),
    ("ID;P\nC;Y1;X1;K3;ER1C1*2\nC;X2;ER1C1\nE\n", ["3 [formula: R1C1*2]", "[formula: R1C1]"], [FORMULA]),
    ("ID;P\nP;PGeneral\nO;L\n  \nC;Y1;X1;K1\nE\nnot read ;\"\n", ["1"], [METADATA]),
    ("ID;P\nC;Y1;X1;K1\n", ["1"], [END_MISSING]),
    ("\ufeffID;P\r\nC;Y1;X1;K\"bom\"\r\nE\r\n", ["bom"], []),
    ("ID;P\nB;Y3;X2\nC;Y1;X1;K1\nE\n", ["1"], []),
])
def test_cells(tmp_path, source, shown, warnings):
    case = convert(tmp_path, "a.slk", source)
    assert texts(case) == shown
    assert case.warnings == warnings
    assert case.report["source_format"] == "sylk"
    assert "SYLK spreadsheet" in case.pages[0]
    assert "SYLK cell values rendered as an inert paginated table" in case.pages[0]


def test_header_only_when_the_first_row_holds_a_value(tmp_path):
    no_header = convert(tmp_path / "n", "a.slk", "ID;P\nC;Y2;X1;K\"b\"\nC;Y3;X1;K\"c\"\nE\n")
    labelled = convert(tmp_path / "h", "a.slk", "ID;P\nC;Y1;X1;K\"h\"\nC;Y2;X1;K\"b\"\nE\n")
    # Without a header the header cell is empty and the empty first row is a data row.
    assert no_header.texts() == ["", "", "b", "c"]
    assert labelled.texts() == ["h", "b"]


def test_numeric_columns_are_right_aligned(tmp_path):
    case = convert(tmp_path, "a.slk", "ID;P\nC;Y1;X1;K\"n\"\nC;X2;K\"t\"\nC;Y2;X1;K1.5e3\nC;X2;K\"text\"\nE\n")
    assert texts(case) == ["n", "t", "1.5e3", "text"]
    assert 'text-anchor="end"' in case.pages[0]


def test_byte_order_mark_is_sniffed_and_converted(tmp_path):
    case = convert(tmp_path, "sheet", "\ufeffID;PWXL\nC;Y1;X1;K1\nE\n")
    assert case.report["source_format"] == "sylk"
    assert texts(case) == ["1"]


@pytest.mark.parametrize("source, message", [
    (b"ID;P\nC;K\xff\n", "SYLK input must be UTF-8/ASCII"),
    ("C;Y1;X1;K1\n", "SYLK must start with an ID record"),
    (" ID;P\nC;Y1;X1;K1\n", "SYLK must start with an ID record"),
    ("", "SYLK ID record is missing"),
    ("\n\n", "SYLK ID record is missing"),
    ("ID;P\nE\n", "SYLK contains no cell values"),
    ('ID;P\nC;K"open\n', "SYLK field quote is unterminated"),
    ("ID;P\nC;Y1;X-1;K1\n", 'SYLK X coordinate "-1" is invalid'),
    ("ID;P\nC;Yx\\;K1\n", 'SYLK Y coordinate "x\\\\" is invalid'),
    ("ID;P\nC;Y1;X257;K1\n", "SYLK cell coordinate (257,1) exceeds table limits"),
    ("ID;P\nC;Y0;X1;K1\n", "SYLK cell coordinate (1,0) exceeds table limits"),
    ("ID;P\nC;Y50001;X1;K1\n", "SYLK cell coordinate (1,50001) exceeds table limits"),
    ("ID;P\nB;Y;X2\n", "SYLK B bounds are invalid"),
    ("ID;P\nC;Y1;X1;K" + "v" * 65537 + "\n", "SYLK cell value exceeds 65536 bytes"),
    ("ID;P\nC;Y1;X1;E" + "v" * 65537 + "\n", "SYLK formula exceeds 65536 bytes"),
    ("ID;P\nC;K" + "v" * 1048577 + "\n", "SYLK line 2 exceeds 1048576 bytes"),
])
def test_errors(tmp_path, source, message):
    assert message in str(failure(tmp_path, "a.slk", source))


def test_line_limit(tmp_path):
    # One value a line: the line limit comes before the 1000000-cell limit.
    assert "SYLK exceeds 1000000 lines" in str(failure(tmp_path / "lines", "a.slk", "ID;P\n" + "W\n" * 1000000))
