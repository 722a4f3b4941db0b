"""Word 97 tables: cells in their columns at the widths the row definition gives, rows under
each other, lines where the cells have borders, and the paragraph after the table on its own
line below it (it was joined onto the last row)."""

import re

import pytest

from test_word97 import convert
from word97_builder import char_sprms, in_table_sprms, styled_doc, table_row_sprms

TEXT = re.compile(r'<text [^>]*\bx="([\d.]+)" y="([\d.]+)"[^>]*>\s*<tspan[^>]*>([^<]*)</tspan>')
STYLES = [{"name": "Normal", "sti": 0, "chars": char_sprms(size=12, font=0)}]


def table_doc(rows, widths=(2880, 2880, 2880), lined=True, cell_lines=None):
    paragraphs = [(0, b"", [("Before the table.", b"")])]
    for row in rows:
        for cell in row:
            lines = cell.split("\n")
            for line in lines[:-1]:
                paragraphs.append((0, in_table_sprms(), [(line, b"")]))
            paragraphs.append((0, in_table_sprms(), [(lines[-1], b"")], "\x07"))
        paragraphs.append((0, table_row_sprms(widths, lined), [], "\x07"))
    paragraphs.append((0, b"", [("After the table.", b"")]))
    return styled_doc(paragraphs, STYLES, ("Liberation Serif",), per_page=6)


def placed(page):
    return {text: (float(x), float(y)) for x, y, text in TEXT.findall(page)}


GRID = [[f"R{r}C{c}" for c in range(1, 4)] for r in range(1, 4)]


def test_cells_stand_in_their_columns_and_rows_under_each_other(tmp_path):
    report, pages = convert(tmp_path, table_doc(GRID))
    at = placed(pages[0])
    for r in range(1, 4):
        xs = [at[f"R{r}C{c}"][0] for c in range(1, 4)]
        ys = {at[f"R{r}C{c}"][1] for c in range(1, 4)}
        assert len(ys) == 1
        # Columns of 2 inches: 144 points apart.
        assert xs[1] - xs[0] == pytest.approx(144, abs=0.5) and xs[2] - xs[1] == pytest.approx(144, abs=0.5)
    rows_y = [at[f"R{r}C1"][1] for r in range(1, 4)]
    assert at["Before the table."][1] < rows_y[0] < rows_y[1] < rows_y[2] < at["After the table."][1]
    # The paragraph after the table starts a line of its own, at the text's left edge.
    assert at["After the table."][0] == at["Before the table."][0]
    assert "  |  " not in pages[0]


@pytest.mark.parametrize("lined", [True, False])
def test_lines_only_where_the_cells_have_borders(tmp_path, lined):
    _, pages = convert(tmp_path, table_doc(GRID, lined=lined))
    strokes = re.findall(r'<path [^>]*stroke="#000000"', pages[0])
    assert bool(strokes) == lined


def test_a_cell_of_two_paragraphs_keeps_both_lines(tmp_path):
    _, pages = convert(tmp_path, table_doc([["top\nbottom", "B", "C"]]))
    at = placed(pages[0])
    assert at["top"][0] == at["bottom"][0] and at["bottom"][1] > at["top"][1]
    assert at["B"][1] == at["top"][1]


def test_a_row_of_more_cells_than_a_table_holds_goes_on_below(tmp_path):
    # More cell marks than a row holds before the row-end mark: the cells still reach the page.
    report, pages = convert(tmp_path, table_doc([["x"] * 70], widths=(100,) * 3))
    cells = [(float(y), t) for _x, y, t in TEXT.findall(pages[0]) if t == "x"]
    assert len(cells) == 70
    # 64 in the first row, the 6 after them in a row below.
    rows = sorted({y for y, _t in cells})
    assert len(rows) == 2 and [y for y, _t in cells].count(rows[1]) == 6


def test_cells_without_formatting_end_their_row_at_a_doubled_mark(tmp_path):
    from word97_builder import doc_file
    _, pages = convert(tmp_path, doc_file(runs=[("A\x07B\x07\x07C\x07D\x07\x07\rafter\r", True)]))
    at = placed(pages[0])
    assert at["A"][1] == at["B"][1] < at["C"][1] == at["D"][1] < at["after"][1]


def test_cell_paragraph_spacing_makes_rows_taller(tmp_path):
    from word97_builder import para_sprms
    spaced_cells = [(0, in_table_sprms() + para_sprms(after=14), [(f"R{r}C{c}", b"")], "\x07")
                    for r in (1, 2) for c in (1,)]
    paragraphs = [spaced_cells[0], (0, table_row_sprms((2880,)), [], "\x07"),
                  spaced_cells[1], (0, table_row_sprms((2880,)), [], "\x07"), (0, b"", [("After", b"")])]
    _, pages = convert(tmp_path, styled_doc(paragraphs, STYLES, ("Liberation Serif",), per_page=6))
    plain_dir = tmp_path / "plain"
    plain_dir.mkdir()
    _, plain = convert(plain_dir, table_doc([["R1C1"], ["R2C1"]], widths=(2880,)))
    pitch = placed(pages[0])["R2C1"][1] - placed(pages[0])["R1C1"][1]
    plain_pitch = placed(plain[0])["R2C1"][1] - placed(plain[0])["R1C1"][1]
    assert pitch - plain_pitch == pytest.approx(14, abs=0.3)
