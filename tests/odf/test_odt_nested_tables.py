"""Tables inside table cells and tables in headers and footers, in packages and flat files,
as LibreOffice saves them: drawn, never refused. An inner table's rows stand in its cell as
lines of the cell's text; a header's table is drawn in the header."""

import pytest

from odf_builder import flat, package, styles_xml
from odf_pages import all_text, convert, failure, lines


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
    # An inner table of two rows: a line a row, its cells apart.
    (NESTED_WIDE, "", ["Outer A", "Outer B", "In 1 | In 2", "In 3 | In 4", "Row two", "End"]),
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


def test_an_inner_table_stays_in_its_cell(tmp_path):
    data, name = documents(NESTED_WIDE)["odt"]
    _, pages = convert(tmp_path, data, name)
    shown = lines(pages)
    # The inner rows follow the cell's own text and come before the outer table's next row.
    assert shown.index("Outer B") < shown.index("In 1 | In 2") < shown.index("In 3 | In 4") < shown.index("Row two")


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
