"""Slide tables converted end to end: the built-in style (header in accent1 with white,
centred text; banded rows in its tint), the grid fitted into the frame, rows that grow to
fit their text, spans and merges, rotation, cell and run properties, and the warnings of
tables that cannot be laid out."""

import pytest

from pptx_builder import build_pptx, slide_xml, sp, theme_xml, xfrm
from pptx_frames_builder import cell, para, table_frame
from test_pptx import by_id, convert, group, ids, text_of

SVG = "{http://www.w3.org/2000/svg}"
CELL = "pptx-table-1-1-cell-"
TEXT = "pptx-table-1-1-text-"


def page_of(tmp_path, shapes, theme=None, **options):
    tmp_path.mkdir(parents=True, exist_ok=True)
    report, pages = convert(tmp_path, build_pptx([slide_xml(shapes)], theme=theme or theme_xml()), **options)
    return report["pages"][0], pages[0]


def rect(page, r, c):
    """(x, y, w, h) of a cell's rectangle path "M x y H x2 V y2 H x Z"."""
    d = by_id(page, f"{CELL}{r}-{c}").get("d").split()
    x, y, x2, y2 = float(d[1]), float(d[2]), float(d[4]), float(d[6])
    return (round(x, 4), round(y, 4), round(x2 - x, 4), round(y2 - y, 4))


def grid(rows, cols, text="x"):
    return [[cell(f"{text}{r}{c}") for c in range(cols)] for r in range(rows)]


def test_header_and_banded_rows_take_the_built_in_style(tmp_path):
    _, page = page_of(tmp_path, table_frame(grid(4, 2), heights=[30, 30, 30, 30]))
    fills = [by_id(page, f"{CELL}{r}-1").get("fill") for r in range(1, 5)]
    # The band is accent1 at a 40% tint, as the built-in medium table style of the format draws it.
    assert fills == ["#4472C4", "#CFD5EA", "#FFFFFF", "#CFD5EA"]
    head, body = by_id(page, f"{TEXT}1-1-1"), by_id(page, f"{TEXT}2-1-1")
    assert head.find(SVG + "tspan").get("fill") == "#FFFFFF"
    assert body.find(SVG + "tspan").get("fill") == "#000000"
    # The header text is centred in its row (margins not counted): (30 - 1.15 * 12) / 2 + 12.
    assert float(head.get("y")) == pytest.approx(60 + (30 - 13.8) / 2 + 12)
    # Other rows start at the top margin.
    assert float(body.get("y")) == pytest.approx(90 + 3 + 12)
    assert float(body.get("x")) == pytest.approx(50 + 7.2)
    cell_node = by_id(page, f"{CELL}2-1")
    assert (cell_node.get("stroke"), cell_node.get("stroke-width"), cell_node.get("stroke-miterlimit")) == (
        "#1F2937", "0.75", "10")
    assert cell_node.get("data-source-id") == "Table 3!R2C1"
    assert cell_node.get("data-content-kind") == "table-cell"
    assert body.get("data-content-kind") == "table-cell-text"
    assert by_id(page, "pptx-table-1-1-clip-2-1") is not None


def test_theme_accent_and_flags_off(tmp_path):
    theme = theme_xml(colors={"dk1": "000000", "lt1": "FFFFFF", "accent1": "C00000"})
    _, page = page_of(tmp_path, table_frame(grid(2, 1), widths=[100], tbl_pr="<a:tblPr/>")
                      + table_frame(grid(2, 1), widths=[100], box=(50, 300, 100, 0), name="",
                                  tbl_pr="<a:tblPr/>"), theme=theme)
    assert by_id(page, f"{CELL}1-1").get("fill") == "#FFFFFF"
    assert by_id(page, "pptx-table-1-2-cell-1-1").get("fill") == "#FFFFFF"
    assert by_id(page, "pptx-table-1-2-cell-1-1").get("data-source-id") == "Table 2!R1C1"


def test_grid_sizes_are_sanitised_and_scaled_to_the_frame(tmp_path):
    rows = [[cell("a"), cell("b"), cell("c")]]
    _, page = page_of(tmp_path, table_frame(rows, widths=[0, 100, 300], box=(0, 0, 0, 0), tbl_pr="<a:tblPr/>")
                      + table_frame(rows, widths=[0, 100, 300], box=(0, 100, 1200, 0), tbl_pr="<a:tblPr/>"))
    assert [rect(page, 1, c)[2] for c in (1, 2, 3)] == [200, 100, 300]
    second = [by_id(page, f"pptx-table-1-2-cell-1-{c}").get("d") for c in (1, 2, 3)]
    assert second == ["M 0 100 H 400 V 130 H 0 Z", "M 400 100 H 600 V 130 H 400 Z", "M 600 100 H 1200 V 130 H 600 Z"]


def test_rows_take_the_mean_height_and_grow_to_fit_their_text(tmp_path):
    many = "".join(para(f"line {i}") for i in range(5))
    rows = [[cell("a")], [cell("b")], [cell(paras=[many])]]
    _, page = page_of(tmp_path, table_frame(rows, widths=[100], heights=[20, 0, 40], box=(0, 0, 100, 0),
                                            tbl_pr="<a:tblPr/>"))
    assert rect(page, 1, 1)[3] == 20
    assert rect(page, 2, 1)[3] == 30  # the mean of 20 and 40
    # Five 12 pt lines and the two margins: 5 * 13.8 + 6.
    assert rect(page, 3, 1)[3] == pytest.approx(75)
    tall = "".join("<a:r><a:rPr sz=\"4000\"/><a:t>x</a:t></a:r><a:br/>" for _ in range(300))
    _, page = page_of(tmp_path / "tall", table_frame([[cell(paras=[f"<a:p>{tall}</a:p>"])]], widths=[100],
                                                     heights=[10], tbl_pr="<a:tblPr/>"))
    assert rect(page, 1, 1)[3] == 10000


def test_rows_without_heights_are_as_tall_as_their_text(tmp_path):
    """Rows that all leave h at 0 (a Markdown converter's tables) take their text's height,
    not a share of the frame's: one 12-point line and the two margins, 13.8 + 6."""
    rows = [[cell("a"), cell("b")], [cell("c"), cell("d")], [cell(paras=[para("one") + para("two")]), cell("e")]]
    _, page = page_of(tmp_path, table_frame(rows, widths=[100, 100], heights=[0, 0, 0], box=(0, 0, 200, 345),
                                            tbl_pr="<a:tblPr/>"))
    assert [rect(page, r, 1)[3] for r in (1, 2, 3)] == pytest.approx([13.8 + 6, 13.8 + 6, 2 * 13.8 + 6])
    assert rect(page, 2, 1)[1] == pytest.approx(13.8 + 6)


def test_spans_merges_and_extra_cells(tmp_path):
    rows = [[cell("wide", attrs=' gridSpan="3"'), cell(attrs=' hMerge="1"')],
            [cell("tall", attrs=' rowSpan="5"'), cell("b")],
            [cell(attrs=' vMerge="1"'), cell("c"), cell("extra"), cell("more")]]
    report, page = page_of(tmp_path, table_frame(rows, widths=[100, 100], box=(0, 0, 0, 0), tbl_pr="<a:tblPr/>"))
    assert rect(page, 1, 1) == (0, 0, 200, 30)
    assert by_id(page, f"{CELL}1-2") is None
    assert rect(page, 2, 1) == (0, 30, 100, 60)  # reaches the last row only
    assert by_id(page, f"{CELL}3-1") is None and by_id(page, f"{CELL}3-2") is not None
    assert by_id(page, f"{CELL}3-3") is None
    assert report["warnings"] == ["PPTX table Table 3 row 3 has more cells than grid columns"]


def test_span_elements_inside_the_cell_are_read_too(tmp_path):
    spanned = cell("wide", tcpr='<a:tcPr><a:gridSpan val="2"/></a:tcPr>')
    _, page = page_of(tmp_path, table_frame([[spanned, cell(tcpr='<a:tcPr><a:hMerge/></a:tcPr>')]],
                                            widths=[100, 100], box=(0, 0, 0, 0), tbl_pr="<a:tblPr/>"))
    assert rect(page, 1, 1) == (0, 0, 200, 30)
    assert by_id(page, f"{CELL}1-2") is None


@pytest.mark.parametrize("rows,widths,message", [
    ([], [100], "PPTX table Table 3 has no grid columns or rows"),
    ([[cell("a")]], [], "PPTX table Table 3 has no grid columns or rows"),
])
def test_tables_that_cannot_be_laid_out_are_skipped_with_a_warning(tmp_path, rows, widths, message):
    report, page = page_of(tmp_path, table_frame(rows, widths=widths)
                           + table_frame([[cell("next")]], widths=[50], name="T2"))
    assert report["warnings"] == [message]
    assert not [i for i in ids(page) if i.startswith("pptx-table-1-1-")]
    assert by_id(page, "pptx-table-1-2-cell-1-1") is not None  # the skipped table kept its number


def test_rotated_frame_turns_cells_clips_and_text_about_the_frame_centre(tmp_path):
    _, page = page_of(tmp_path, table_frame([[cell("a")]], widths=[100], heights=[50], box=(100, 100, 100, 50),
                                            rot=5400000, tbl_pr="<a:tblPr/>"))
    # A quarter turn about (150, 125).
    matrix = "matrix(0 1 -1 0 275 -25)"
    assert by_id(page, f"{CELL}1-1").get("transform") == matrix
    assert by_id(page, f"{TEXT}1-1-1").get("transform") == matrix
    clip = by_id(page, "pptx-table-1-1-clip-1-1")
    assert clip.find(SVG + "path").get("transform") == matrix


def test_cell_and_run_properties(tmp_path):
    runs = ('<a:p><a:pPr algn="r"/><a:r><a:rPr sz="1800" b="on"><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill>'
            '</a:rPr><a:t>big</a:t></a:r><a:br/><a:r><a:rPr sz="abc" i="1"/><a:t>small</a:t></a:r>'
            '<a:br><a:rPr lang="en-US" sz="900"/></a:br><a:r><a:t>third</a:t></a:r></a:p>')
    fill = ('<a:tcPr><a:lnL><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:lnL><a:solidFill>'
            '<a:schemeClr val="accent2"><a:alpha val="50000"/></a:schemeClr></a:solidFill></a:tcPr>')
    rows = [[cell(paras=[runs], tcpr=fill), cell("none", tcpr="<a:tcPr><a:noFill/></a:tcPr>"),
             cell(paras=['<a:p><a:pPr algn="ctr"/><a:r><a:rPr><a:latin typeface="+mj-lt"/></a:rPr><a:t>c</a:t>'
                         '</a:r></a:p>'])]]
    _, page = page_of(tmp_path, table_frame(rows, widths=[100, 100, 100], heights=[80], box=(0, 0, 0, 0)))
    first = by_id(page, f"{CELL}1-1")
    assert (first.get("fill"), first.get("fill-opacity")) == ("#ED7D31", "0.5")
    assert by_id(page, f"{CELL}1-2").get("fill") == "none"
    big, small = by_id(page, f"{TEXT}1-1-1"), by_id(page, f"{TEXT}1-1-2")
    assert (big.get("text-anchor"), float(big.get("x"))) == ("end", pytest.approx(100 - 7.2))
    span = big.find(SVG + "tspan")
    assert (span.get("font-size"), span.get("font-weight"), span.get("fill")) == ("18", "700", "#00FF00")
    span = small.find(SVG + "tspan")
    assert (span.get("font-size"), span.get("font-style"), span.get("fill")) == ("12", "italic", "#FFFFFF")
    assert text_of(small) == "small"
    # A break written with its run properties inside breaks the line too.
    assert text_of(by_id(page, f"{TEXT}1-1-3")) == "third"
    centred = by_id(page, f"{TEXT}1-3-1")
    assert (centred.get("text-anchor"), float(centred.get("x"))) == ("middle", 250)
    # A theme font reference names the theme's font, not a family called "+mj-lt".
    assert centred.find(SVG + "tspan").get("font-family") == "'Calibri Light', Calibri, Carlito, sans-serif"


def test_cell_fill_colour_transforms_apply_as_in_shape_fills(tmp_path):
    solid = '<a:solidFill><a:schemeClr val="accent1"><a:lumMod val="50000"/></a:schemeClr></a:solidFill>'
    shapes = table_frame([[cell("a", tcpr=f"<a:tcPr>{solid}</a:tcPr>")]], widths=[100]) + sp(
        "Same", frame=xfrm(0, 0, 10, 10), fill=solid)
    _, page = page_of(tmp_path, shapes)
    darkened = by_id(page, "pptx-slide-1-1").get("fill")
    assert darkened not in ("#4472C4", "#FFFFFF")
    assert by_id(page, f"{CELL}1-1").get("fill") == darkened


def test_anchors_and_empty_cells(tmp_path):
    rows = [[cell("b", tcpr='<a:tcPr anchor="b"/>'), cell("c", body_pr='<a:bodyPr anchor="ctr"/>'), cell()]]
    _, page = page_of(tmp_path, table_frame(rows, widths=[100, 100, 100], heights=[100], box=(0, 0, 0, 0),
                                            tbl_pr="<a:tblPr/>"))
    assert float(by_id(page, f"{TEXT}1-1-1").get("y")) == pytest.approx(100 - 3 - 13.8 + 12)
    assert float(by_id(page, f"{TEXT}1-2-1").get("y")) == pytest.approx((100 - 13.8) / 2 + 12)
    assert by_id(page, f"{CELL}1-3") is not None
    assert not [i for i in ids(page) if i.startswith(f"{TEXT}1-3-")]


def test_reading_rules(tmp_path):
    # An empty tc adds no cell; text directly inside a:r is not collected; a frame in a group is
    # placed by its own offset.
    rows = [['<a:tc/>', cell(paras=['<a:p><a:r>stray<a:t>kept</a:t></a:r></a:p>'])]]
    inner = table_frame(rows, widths=[100, 100], box=(10, 20, 0, 0), tbl_pr="<a:tblPr/>")
    _, page = page_of(tmp_path, group(inner, off=(300, 300), ext=(20, 20), ch_ext=(40, 40)))
    assert rect(page, 1, 1) == (10, 20, 100, 30)
    assert text_of(by_id(page, f"{TEXT}1-1-1")) == "kept"
    assert by_id(page, f"{CELL}1-2") is None


def test_tables_lie_above_the_slide_shapes(tmp_path):
    shapes = (table_frame([[cell("t")]], widths=[100])
              + sp("Box", frame=xfrm(0, 0, 50, 50), fill='<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>'))
    _, page = page_of(tmp_path, shapes)
    order = ids(page)
    assert order.index("pptx-slide-1-1") < order.index(f"{CELL}1-1")


def test_layout_tables_are_not_drawn(tmp_path):
    layout = slide_xml(table_frame([[cell("layout")]], widths=[100]), root="sldLayout")
    report, pages = convert(tmp_path, build_pptx([slide_xml()], layouts=[layout], theme=theme_xml()))
    assert not [i for i in ids(pages[0]) if i.startswith("pptx-table-")]
