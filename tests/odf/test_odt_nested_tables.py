"""Tables inside table cells and tables in headers and footers, in packages and flat files,
as LibreOffice saves them: drawn, never refused. An inner table is a table of its own in its
cell (its columns side by side within the cell, its borders as its styles say, the cell as
tall as it needs, the cell's text before and after it in place); one too tall for a page
stands in its cell as lines of text. A header's table is drawn in the header."""

import pytest

from odf_builder import flat, package, styles_xml
from odf_pages import SVG, all_text, convert, failure, lines, text_nodes


def p(text):
    return f"<text:p>{text}</text:p>"


def cell(inner):
    return f"<table:table-cell office:value-type=\"string\">{inner}</table:table-cell>"


def table(*rows):
    columns = max(len(r) for r in rows)
    return (f'<table:table table:name="T"><table:table-column table:number-columns-repeated="{columns}"/>'
            + "".join("<table:table-row>" + "".join(r) + "</table:table-row>" for r in rows) + "</table:table>")


def master(header="", footer=""):
    parts = (f"<style:header>{header}</style:header>" if header else "") + (
        f"<style:footer>{footer}</style:footer>" if footer else "")
    return f'<style:master-page style:name="Standard" style:page-layout-name="pm1">{parts}</style:master-page>'


NESTED = table([cell(p("Outer A")), cell(p("Outer B") + table([cell(p("Inner cell"))]))])
NESTED_WIDE = table([cell(p("Outer A")), cell(p("Outer B") + table([cell(p("In 1")), cell(p("In 2"))],
                                                                     [cell(p("In 3")), cell(p("In 4"))]))],
                    [cell(p("Row two")), cell(p("End"))])
DEEP = table([cell(p("L0") + table([cell(p("L1") + table([cell(p("L2"))]))]))])
HEADER = table([cell(p("Company")), cell(p("Page head"))])
FOOTER = table([cell(p("Foot A")), cell(p("Foot B"))])


def documents(body, masters=""):
    """The same document as a package and as a flat file."""
    return {
        "odt": (package("text", body, styles=styles_xml(master=masters)), "doc.odt"),
        "fodt": (flat("text", body, styles=f"<office:styles/><office:master-styles>{masters}</office:master-styles>"),
                 "doc.fodt"),
    }


@pytest.mark.parametrize("kind", ["odt", "fodt"])
@pytest.mark.parametrize("body, masters, expected", [
    # The recipe: a cell holding a one-cell table.
    (p("Before") + NESTED + p("After"), "", ["Before", "Outer A", "Outer B", "Inner cell", "After"]),
    # An inner table of two rows, read a row at a time.
    (NESTED_WIDE, "", ["Outer A", "Outer B", "In 1", "In 2", "In 3", "In 4", "Row two", "End"]),
    # Tables three deep.
    (DEEP, "", ["L0", "L1", "L2"]),
    # A table in the page header, in the footer, and both.
    (p("Body text"), master(header=HEADER), ["Company", "Page head", "Body text"]),
    (p("Body text"), master(footer=FOOTER), ["Body text", "Foot A", "Foot B"]),
    (p("Body text"), master(header=HEADER, footer=FOOTER), ["Company", "Page head", "Body text", "Foot A", "Foot B"]),
    # A header table while the body holds a nested one.
    (NESTED, master(header=HEADER), ["Company", "Page head", "Outer A", "Outer B", "Inner cell"]),
])
def test_nested_header_and_footer_tables_are_drawn(tmp_path, kind, body, masters, expected):
    data, name = documents(body, masters)[kind]
    _, pages = convert(tmp_path, data, name)
    words = all_text(pages)
    for text in expected:
        assert text in words
    # In reading order.
    positions = [words.index(text) for text in expected]
    assert positions == sorted(positions)


def placed(pages):
    """Each text's (x, y) by its text, on the first page."""
    return {text: (x, y) for _, x, y, text, _ in text_nodes(pages[0])}


@pytest.mark.parametrize("kind", ["odt", "fodt"])
def test_an_inner_table_is_a_grid_in_its_cell(tmp_path, kind):
    data, name = documents(NESTED_WIDE)[kind]
    _, pages = convert(tmp_path, data, name)
    at = placed(pages)
    # Its columns side by side, within the outer cell's column, below the cell's own text.
    assert at["In 1"][1] == at["In 2"][1] and at["In 3"][1] == at["In 4"][1]
    assert at["Outer B"][0] == at["In 1"][0] < at["In 2"][0]
    assert at["Outer B"][1] < at["In 1"][1] < at["In 3"][1]
    # The outer row grows to hold it: the next row starts below it.
    assert at["In 3"][1] < at["Row two"][1] == at["End"][1]
    assert at["Outer A"][0] == at["Row two"][0] < at["Outer B"][0]
    assert "|" not in all_text(pages)


BORDERED = ('<style:style style:name="Outer" style:family="table-cell"><style:table-cell-properties '
            'fo:border="0.5pt solid #000000" fo:padding="2pt"/></style:style>'
            '<style:style style:name="In" style:family="table-cell"><style:table-cell-properties '
            'fo:border="1pt solid #ff0000" fo:padding="1pt"/></style:style>')


def styled_cell(style, inner):
    return f'<table:table-cell table:style-name="{style}" office:value-type="string">{inner}</table:table-cell>'


def border_lines(page, color):
    return [e for e in page.iter(SVG + "path") if e.get("stroke") == color]


@pytest.mark.parametrize("before, after", [("Lead", ""), ("", "Tail"), ("Lead", "Tail"), ("", "")])
def test_the_cell_text_around_an_inner_table_stays_in_place(tmp_path, before, after):
    inner = table([styled_cell("In", p("X1")), styled_cell("In", p("X2"))])
    body = table([styled_cell("Outer", (p(before) if before else "") + inner + (p(after) if after else "")),
                  styled_cell("Outer", p("Side"))])
    _, pages = convert(tmp_path, package("text", body, automatic=BORDERED), "doc.odt")
    at = placed(pages)
    if before:
        assert at[before][1] < at["X1"][1]
    if after:
        assert at["X1"][1] < at[after][1]
    assert at["X1"][1] == at["X2"][1] and at["X1"][0] < at["X2"][0] < at["Side"][0]
    # The inner cells' own borders: red, a box of four lines each, inside the outer cell.
    red = border_lines(pages[0], "#ff0000")
    assert len(red) == 8
    assert len(border_lines(pages[0], "#000000")) == 8


def test_an_inner_table_as_lines_matches_nothing_drawn_twice(tmp_path):
    # Three deep: each table in the cell of the one outside it, each word once.
    _, pages = convert(tmp_path, documents(DEEP)["odt"][0], "doc.odt")
    words = lines(pages)
    assert [w for w in words if w in ("L0", "L1", "L2")] == ["L0", "L1", "L2"]
    at = placed(pages)
    assert at["L0"][1] < at["L1"][1] < at["L2"][1]


def test_tables_nested_past_the_limit_are_refused(tmp_path):
    body = p("x")
    for _ in range(18):
        body = table([cell(body)])
    message = failure(tmp_path, package("text", body), "deep.odt")
    assert "ODT tables nest deeper than 16 levels" in message


def test_a_table_directly_in_a_row_is_invalid(tmp_path):
    body = ("<table:table><table:table-row>" + table([cell(p("x"))]) + "</table:table-row></table:table>")
    assert "ODT table inside a table must stand in a cell" in failure(tmp_path, package("text", body), "bad.odt")



def test_a_row_taller_than_a_page_starts_where_it_stands(tmp_path):
    # A styled table whose one row holds an inner table of many rows, below a paragraph: the
    # row goes on from below the paragraph over the pages after it, as the office suite
    # prints it, rather than leaving the first page empty.
    style = ('<style:style style:name="C" style:family="table-cell"><style:table-cell-properties '
             'fo:border="0.5pt solid #000000" fo:padding="2pt"/></style:style>')
    inner = table(*[[cell(p(f"Inner row {n}"))] for n in range(150)])
    outer = (f'<table:table table:name="T"><table:table-column/><table:table-row>'
             f'<table:table-cell table:style-name="C">{p("Outer cell")}{inner}</table:table-cell>'
             "</table:table-row></table:table>")
    _, pages = convert(tmp_path, package("text", p("Before") + outer, automatic=style), "doc.odt")
    first = lines([pages[0]])
    assert first[:3] == ["Before", "Outer cell", "Inner row 0"]
    assert "Inner row 149" in lines(pages)


def spanning_cell(style, inner, columns=2):
    return (f'<table:table-cell table:style-name="{style}" table:number-columns-spanned="{columns}" '
            f'office:value-type="string">{inner}</table:table-cell>' + "<table:covered-table-cell/>" * (columns - 1))


LONG = "alpha beta gamma delta epsilon zeta eta theta"


@pytest.mark.parametrize("spanned, one_line", [(True, True), (False, False)])
def test_a_cell_spanning_columns_takes_their_width(tmp_path, spanned, one_line):
    wide = spanning_cell("Outer", p(LONG)) if spanned else styled_cell("Outer", p(LONG)) + styled_cell("Outer", "")
    body = table([styled_cell("Outer", p(h)) for h in ("H1", "H2", "H3")], [wide, styled_cell("Outer", p("Side"))])
    _, pages = convert(tmp_path, package("text", body, automatic=BORDERED), "doc.odt")
    shown = lines(pages)
    assert (LONG in shown) == one_line
    at = placed(pages)
    assert at["Side"][0] == at["H3"][0]


def test_a_sub_table_in_a_spanning_cell_lines_up_with_the_outer_columns(tmp_path):
    # As a summary table of a real user guide has it: a cell spanning two columns holds a
    # two-column table, whose columns stand under the outer ones.
    inner = table([styled_cell("In", p("X1")), styled_cell("In", p("X2"))])
    body = table([styled_cell("Outer", p(h)) for h in ("H1", "H2", "H3")],
                 [styled_cell("Outer", p("Name")), spanning_cell("Outer", inner)])
    _, pages = convert(tmp_path, package("text", body, automatic=BORDERED), "doc.odt")
    at = placed(pages)
    assert abs(at["X1"][0] - at["H2"][0]) < 4 and abs(at["X2"][0] - at["H3"][0]) < 4
    assert at["X1"][1] == at["X2"][1] > at["H3"][1]


MERGED = "ODT merged table cells are not expanded in the preview"


@pytest.mark.parametrize("styled, span, noticed", [
    (True, 'table:number-columns-spanned="2"', False),
    (False, 'table:number-columns-spanned="2"', True),
    (True, 'table:number-rows-spanned="2"', True),
    (False, 'table:number-rows-spanned="2"', True),
])
def test_the_merged_cells_notice_names_only_merges_not_drawn(tmp_path, styled, span, noticed):
    style = 'table:style-name="Outer" ' if styled else ""
    body = table([cell(p("A")), cell(p("B"))],
                 [f'<table:table-cell {style}{span} office:value-type="string">{p("Wide")}</table:table-cell>'
                  "<table:covered-table-cell/>"])
    report, _ = convert(tmp_path, package("text", body, automatic=BORDERED), "doc.odt")
    assert (MERGED in report["warnings"]) == noticed


@pytest.mark.parametrize("rows", [1, 150])
def test_several_tables_in_a_cell_stay_between_their_texts(tmp_path, rows):
    # Drawn as grids, or (too tall for a page together) as lines of the cell's text: either
    # way each table stands between the paragraphs it stands between in the cell, and a table
    # inside one of them in its own place.
    deep = table([styled_cell("In", p("D1"))])
    first = table([styled_cell("In", p("A1")), styled_cell("In", p("A2") + deep + p("A3"))])
    second = table(*[[styled_cell("In", p(f"B{n}"))] for n in range(rows)])
    content = p("T1") + first + p("T2") + second + p("T3")
    body = table([styled_cell("Outer", content), styled_cell("Outer", p("Side"))])
    _, pages = convert(tmp_path, package("text", body, automatic=BORDERED), "doc.odt")
    words = all_text(pages)
    order = ["T1", "A1", "A2", "D1", "A3", "T2", "B0", f"B{rows - 1}", "T3"]
    positions = [words.index(w) for w in order]
    assert positions == sorted(positions)
    if rows == 1:
        at = placed(pages)
        assert at["T1"][1] < at["A1"][1] == at["A2"][1] < at["D1"][1] < at["A3"][1] < at["T2"][1] < at["B0"][1]
        assert at["B0"][1] < at["T3"][1]


def repeated_table(rows, columns):
    return ('<table:table table:name="R"><table:table-column/>'
            f'<table:table-row table:number-rows-repeated="{rows}"><table:table-cell '
            f'table:number-columns-repeated="{columns}" office:value-type="string">{p("x")}</table:table-cell>'
            "</table:table-row></table:table>")


@pytest.mark.parametrize("inner_tables, refused", [(1, False), (3, True)])
def test_the_cells_of_cell_tables_count_towards_the_outer_table(tmp_path, inner_tables, refused):
    # Each inner table expands to 100,000 cells: three in one cell are past the table's
    # 200,000, as they would be written out in the table itself.
    body = table([cell("".join(repeated_table(100, 1000) for _ in range(inner_tables)))])
    data = package("text", body)
    if refused:
        assert "ODT table exceeds 200000 cells" in failure(tmp_path, data, "big.odt")
    else:
        report, _ = convert(tmp_path, data, "big.odt", max_pages=2000)
        assert report["page_count"] >= 1
