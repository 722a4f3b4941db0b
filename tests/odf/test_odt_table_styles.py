"""ODT tables whose cells the document styles: each cell's borders (fo:border and its four
sides), padding, background and text type, in columns of their styles' widths, drawn as
the office suite draws them instead of the generic grid."""

import re

import pytest

from odf_builder import package, styles_xml, text_style
from odf_pages import SVG, convert, text_nodes


def cell_style(name, props):
    return (f'<style:style style:name="{name}" style:family="table-cell">'
            f'<style:table-cell-properties {props}/></style:style>')


def column_style(name, width):
    return (f'<style:style style:name="{name}" style:family="table-column">'
            f'<style:table-column-properties style:column-width="{width}"/></style:style>')


def styled_table(cells_style, rows=(("Quotation", "Year"), ("He lay flat", "1940")), para="", columns=""):
    body = "".join("<table:table-row>" + "".join(
        f'<table:table-cell table:style-name="{cells_style}"><text:p{para}>{t}</text:p></table:table-cell>'
        for t in r) + "</table:table-row>" for r in rows)
    return f'<table:table table:name="T">{columns}{body}</table:table>'


def lines_of(page):
    """(d, stroke, stroke-width) of every path drawn with a stroke and no fill."""
    out = []
    for p in page.iter(SVG + "path"):
        if p.get("stroke") not in (None, "none") and p.get("fill") in (None, "none"):
            out.append((p.get("d"), p.get("stroke"), p.get("stroke-width")))
    return out


def fills_of(page):
    return [p.get("fill") for p in page.iter(SVG + "path") if p.get("fill") not in (None, "none")]


@pytest.mark.parametrize("props, borders", [
    # One border for the four sides.
    ('fo:border="1.5pt solid #0000ff"', [("#0000ff", "1.5")] * 4),
    # The sides apart, "none" drawing nothing; the width, style and colour in any order.
    # Hairlines are drawn half a point wide.
    ('fo:border-top="0.05pt solid #000099" fo:border-bottom="#000099 solid 0.05pt" fo:border-left="none" '
     'fo:border-right="0.75pt double #FF0000"', [("#000099", "0.5"), ("#ff0000", "0.75"), ("#000099", "0.5")]),
    # A side over the shorthand.
    ('fo:border="1pt solid #000000" fo:border-left="none"', [("#000000", "1")] * 3),
    ('fo:border="none"', []),
])
def test_cell_borders_are_drawn_as_their_style_says(tmp_path, props, borders):
    body = styled_table("C", rows=(("only",),))
    _, pages = convert(tmp_path, package("text", body, cell_style("C", props)), "doc.odt")
    drawn = lines_of(pages[0])
    assert sorted((stroke, width) for _, stroke, width in drawn) == sorted(borders)
    # No generic grid: no grey header band or zebra rows.
    assert "#f1f5f9" not in fills_of(pages[0]) and "#808080" not in [s for _, s, _ in drawn]


def test_cells_take_their_background_padding_and_text_type(tmp_path):
    automatic = (cell_style("Head", 'fo:background-color="#99ccff" fo:padding="0.1in" fo:border="0.05pt solid #000099"')
                 + cell_style("Body", 'fo:padding="0in" fo:border="0.05pt solid #000099"')
                 + text_style("Serif", props='style:font-name="Liberation Serif" fo:font-size="12pt"')
                 + text_style("B", family="text", props='fo:font-weight="bold"')
                 + column_style("ColA", "2in") + column_style("ColB", "1in"))
    body = ('<table:table table:name="T"><table:table-column table:style-name="ColA"/>'
            '<table:table-column table:style-name="ColB"/>'
            '<table:table-row><table:table-cell table:style-name="Head"><text:p text:style-name="Serif">Quotation'
            '</text:p></table:table-cell><table:table-cell table:style-name="Head"><text:p text:style-name="Serif">'
            'Year</text:p></table:table-cell></table:table-row>'
            '<table:table-row><table:table-cell table:style-name="Body"><text:p text:style-name="Serif">'
            '<text:span text:style-name="B">He lay</text:span> flat'
            '</text:p></table:table-cell><table:table-cell table:style-name="Body"><text:p text:style-name="Serif">'
            '1940</text:p></table:table-cell></table:table-row></table:table>')
    _, pages = convert(tmp_path, package("text", body, automatic), "doc.odt")
    nodes = {t[3]: t for t in text_nodes(pages[0])}
    assert fills_of(pages[0]).count("#99ccff") == 2
    # The padding moves the header text in by 7.2 pt; the columns are 144 and 72 pt wide.
    assert nodes["Year"][1] - nodes["Quotation"][1] == pytest.approx(144, abs=0.01)
    assert nodes["1940"][1] - nodes["He lay flat"][1] == pytest.approx(144, abs=0.01)
    assert nodes["Quotation"][1] - nodes["He lay flat"][1] == pytest.approx(7.2, abs=0.01)
    span = nodes["Quotation"][4].find(SVG + "tspan")
    family = span.get("font-family") or nodes["Quotation"][4].get("font-family")
    assert "Liberation Serif" in family and (span.get("font-size") or nodes["Quotation"][4].get("font-size")) == "12"
    # A span at the start of a cell is not the cell's type: the cell is set in its paragraph's.
    body_span = nodes["He lay flat"][4].find(SVG + "tspan")
    assert (body_span.get("font-weight") or nodes["He lay flat"][4].get("font-weight")) in (None, "400", "normal")


def test_a_styled_row_taller_than_a_page_goes_on_over_pages_with_every_line(tmp_path):
    words = " ".join(f"w{i}" for i in range(3000))
    body = styled_table("C", rows=(("head",), (words,)))
    report, pages = convert(tmp_path, package("text", body, cell_style("C", 'fo:border="0.5pt solid #000000"')),
                            "doc.odt")
    assert report["page_count"] > 1
    shown = " ".join(t[3] for page in pages for t in text_nodes(page)).split()
    assert shown == ["head"] + words.split()


def test_tables_without_cell_styles_keep_the_generic_grid(tmp_path):
    body = styled_table("Missing")
    _, pages = convert(tmp_path, package("text", body), "doc.odt")
    assert "#f1f5f9" in fills_of(pages[0])
