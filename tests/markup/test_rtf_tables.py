"""RTF tables: rows defined by \\trowd and their \\cellx boundaries, cells in their columns at
those widths, rows under each other, lines where the cells or the row have borders, the
paragraphs of a cell its lines, and the paragraph after the table on its own line."""

import re
import xml.etree.ElementTree as ET

import pytest

from test_rtf import rtf

LINED = r"\clbrdrt\brdrs\brdrw10\clbrdrl\brdrs\brdrw10\clbrdrb\brdrs\brdrw10\clbrdrr\brdrs\brdrw10"


def row(cells, widths=(2880, 2880, 2880), borders=LINED, left=0):
    edges, at, defs = [], left, ""
    for w in widths:
        at += w
        defs += f"{borders}\\cellx{at}"
    body = "".join(f"\\pard\\intbl {c}\\cell" for c in cells)
    return f"\\trowd\\trgaph108\\trleft{left}{defs}{body}\\row"


def doc(rows, head=r"{\fonttbl{\f0 Times New Roman;}}\f0\fs24 "):
    return (r"{\rtf1\ansi\deff0" + head + r"\pard Before the table.\par " + "".join(rows)
            + r"\pard After the table.\par}")


def placed(pages):
    svg = "".join(ET.tostring(r, encoding="unicode") for r in pages.roots)
    out = {}
    for el in pages.roots[0].iter():
        if el.tag.endswith("text") and el.get("x"):
            text = "".join(el.itertext()).strip()
            out[text] = (float(el.get("x")), float(el.get("y")))
    return out, svg


GRID = [[f"R{r}C{c}" for c in range(1, 4)] for r in range(1, 4)]


def test_cells_stand_in_their_columns_and_rows_under_each_other(tmp_path):
    pages = rtf(tmp_path, doc([row(cells) for cells in GRID]))
    at, _svg = placed(pages)
    for r in range(1, 4):
        xs = [at[f"R{r}C{c}"][0] for c in range(1, 4)]
        assert len({at[f"R{r}C{c}"][1] for c in range(1, 4)}) == 1
        assert xs[1] - xs[0] == pytest.approx(144, abs=0.5) and xs[2] - xs[1] == pytest.approx(144, abs=0.5)
    ys = [at[f"R{r}C1"][1] for r in range(1, 4)]
    assert at["Before the table."][1] < ys[0] < ys[1] < ys[2] < at["After the table."][1]
    assert at["After the table."][0] == at["Before the table."][0]


@pytest.mark.parametrize("borders, lines", [
    (LINED, True),
    ("", False),
    (r"\clbrdrt\brdrnone\clbrdrb\brdrnil", False),
])
def test_lines_only_where_the_cells_have_borders(tmp_path, borders, lines):
    pages = rtf(tmp_path, doc([row(cells, borders=borders) for cells in GRID]))
    _at, svg = placed(pages)
    assert bool(re.findall(r'stroke="#000000"', svg)) == lines


def test_row_borders_line_every_cell(tmp_path):
    row_lines = r"\trbrdrt\brdrs\trbrdrb\brdrs\trbrdrl\brdrs\trbrdrr\brdrs\trbrdrh\brdrs\trbrdrv\brdrs"
    text = doc([row(cells, borders="").replace(r"\trgaph108", r"\trgaph108" + row_lines) for cells in GRID])
    _at, svg = placed(rtf(tmp_path, text))
    assert re.findall(r'stroke="#000000"', svg)


def test_widths_follow_the_boundaries(tmp_path):
    pages = rtf(tmp_path, doc([row(["narrow", "wide", "x"], widths=(1440, 5760, 1440))]))
    at, _svg = placed(pages)
    assert at["wide"][0] - at["narrow"][0] == pytest.approx(72, abs=0.5)
    assert at["x"][0] - at["wide"][0] == pytest.approx(288, abs=0.5)


def test_a_cell_of_two_paragraphs_keeps_both_lines(tmp_path):
    text = doc([r"\trowd\cellx2880\cellx5760\pard\intbl top\par bottom\cell\pard\intbl B\cell\row"])
    at, _svg = placed(rtf(tmp_path, text))
    assert at["top"][0] == at["bottom"][0] and at["bottom"][1] > at["top"][1]
    assert at["B"][1] == at["top"][1]


def test_styled_document_table_keeps_its_type(tmp_path):
    # A style sheet makes the document styled; the cells take their text's size.
    head = (r"{\fonttbl{\f0 Liberation Sans;}}{\stylesheet{\s0 Normal;}}\f0\fs20 ")
    pages = rtf(tmp_path, doc([row(cells) for cells in GRID], head=head))
    at, svg = placed(pages)
    assert "R3C3" in at
    assert re.search(r'font-size="10"[^>]*>R1C1<', svg) or 'font-size="10"' in svg


def test_cell_paragraph_spacing_and_padding_make_rows_taller(tmp_path):
    plain = doc([row(cells) for cells in GRID])
    spaced = plain.replace(r"\pard\intbl", r"\pard\intbl\sa283").replace(r"\trgaph108", r"\trgaph108\clpadt28\clpadb28")
    (tmp_path / "plain").mkdir()
    (tmp_path / "spaced").mkdir()
    at_plain, _ = placed(rtf(tmp_path / "plain", plain))
    at_spaced, _ = placed(rtf(tmp_path / "spaced", spaced))
    pitch_plain = at_plain["R2C1"][1] - at_plain["R1C1"][1]
    pitch_spaced = at_spaced["R2C1"][1] - at_spaced["R1C1"][1]
    # 283 twips after each cell's paragraph and 28 above and below: 14.15 + 2.8 points more.
    assert pitch_spaced - pitch_plain == pytest.approx(14.15 + 2.8, abs=0.3)


# A document whose only content is a table, as the office suites save report templates:
# the table ends the body, followed by an empty paragraph, a section break or nothing.
ONLY_TABLE = [row(cells) for cells in GRID]


@pytest.mark.parametrize("tail", [
    r"\pard\par}",
    r"}",
    r"\pard\sect\sectd\sbknone\pard\plain\par}",
    r"\page\pard\par}",
])
@pytest.mark.parametrize("head", [
    r"{\fonttbl{\f0 Times New Roman;}}\f0\fs24 ",
    r"{\fonttbl{\f0 Liberation Sans;}}{\stylesheet{\s0 Normal;}}\f0\fs24 ",
])
def test_a_document_of_only_a_table_keeps_its_cells(tmp_path, head, tail):
    text = r"{\rtf1\ansi\deff0" + head + "".join(ONLY_TABLE) + tail
    at, _svg = placed(rtf(tmp_path, text))
    assert {f"R{r}C{c}" for r in range(1, 4) for c in range(1, 4)} <= set(at)


def test_a_table_of_field_results_keeps_them(tmp_path):
    # A report template's cells hold only field results and short runs in groups.
    cell = r"\pard\plain\intbl{{\field\fldlock{\*\fldinst  DOCVARIABLE Group1 }{\fldrslt Group1}}}\cell"
    text = (r"{\rtf1\ansi\deff0{\fonttbl{\f0 Liberation Sans;}}{\stylesheet{\s0 Normal;}}"
            r"\trowd\cellx2739\cellx13536" + cell + r"\pard\plain\intbl{\loch G1xxx}\cell\row\pard\par}")
    at, _svg = placed(rtf(tmp_path, text))
    assert {"Group1", "G1xxx"} <= set(at)
