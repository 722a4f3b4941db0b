"""Whole PPTX pages with graphic frames compared byte for byte with
tests/golden/pptx/<case>.expected.svg: a styled table with spans, a rotated table, a chart
frame and a SmartArt drawing. The decks are built here; `pytest --update-golden` rewrites the
expected pages, to be reviewed as a diff."""

import pytest

from golden_pages import GOLDEN, check_golden_files, convert_pages, expected_pages
from pptx_builder import build_pptx, slide_xml, sp, theme_xml, xfrm
from pptx_frames_builder import (bar_chart_xml, cell, chart_frame, data_model_xml, drawing_shape, drawing_xml, para,
                                 smartart_frame, table_frame)

PPTX_GOLDEN = GOLDEN / "pptx"


def tables_deck():
    header = [cell("Region"), cell("Share", paras=[para("Share", ppr='<a:pPr algn="r"/>')])]
    rows = [header,
            [cell("North"), cell("42 %", tcpr='<a:tcPr anchor="ctr"><a:solidFill><a:srgbClr val="FFF2CC"/>'
                                             '</a:solidFill></a:tcPr>')],
            [cell("Both columns", attrs=' gridSpan="2"'), cell(attrs=' hMerge="1"')],
            [cell(paras=[para("two", rpr=' sz="1000" b="1"') + "", para("lines", rpr=' i="1"')]), cell()]]
    rotated = table_frame([[cell("turned")]], widths=[120], heights=[40], box=(450, 300, 120, 40), rot=1800000,
                          name="Turned", tbl_pr="<a:tblPr/>")
    shapes = (sp("Title", frame=xfrm(40, 20, 600, 40), text=["Tables"])
              + table_frame(rows, widths=[160, 120], heights=[30, 30, 30, 0], box=(40, 80, 0, 0)) + rotated)
    return build_pptx([slide_xml(shapes)], theme=theme_xml())


def frames_deck():
    shapes = chart_frame("rId5", box=(40, 40, 320, 220)) + smartart_frame(box=(380, 60, 300, 200))
    slide_rels = [("rId5", "chart", "../charts/chart1.xml"), ("rId20", "diagramData", "../diagrams/data1.xml"),
                  ("rId30", "diagramDrawing", "../diagrams/drawing1.xml")]
    drawing = (drawing_shape("Step 1", (0, 0, 120, 60), "Plan") + drawing_shape("Step 2", (150, 0, 120, 60), "Build",
                                                                                 fill="ED7D31"))
    parts = {"ppt/charts/chart1.xml": bar_chart_xml("Units"), "ppt/diagrams/data1.xml": data_model_xml("rId30"),
             "ppt/diagrams/drawing1.xml": drawing_xml(drawing)}
    return build_pptx([slide_xml(shapes)], theme=theme_xml(), slide_rels={0: slide_rels}, extra_parts=parts)


def smartart_line_deck():
    """A cached SmartArt drawing: two boxes joined by a custom line whose path has no size
    (so it is in the line's own EMU extent) and an arrow at its end, and a line of no height."""
    from test_pptx_chart_smartart import connector_line
    shapes = smartart_frame(box=(40, 60, 300, 200))
    slide_rels = [("rId20", "diagramData", "../diagrams/data1.xml"),
                  ("rId30", "diagramDrawing", "../diagrams/drawing1.xml")]
    drawing = (drawing_shape("Step 1", (0, 10, 100, 50), "Plan") + connector_line()
               + drawing_shape("Step 2", (146, 10, 100, 50), "Build", fill="ED7D31")
               + connector_line(cy=0, tail='<a:tailEnd type="triangle"/>').replace('y="381000"', 'y="1016000"'))
    parts = {"ppt/diagrams/data1.xml": data_model_xml("rId30"), "ppt/diagrams/drawing1.xml": drawing_xml(drawing)}
    return build_pptx([slide_xml(shapes)], theme=theme_xml(), slide_rels={0: slide_rels}, extra_parts=parts)


CASES = {"tables": tables_deck, "frames": frames_deck, "smartart_line": smartart_line_deck}


@pytest.mark.parametrize("case", sorted(CASES))
def test_frame_pages_match_their_golden_files(tmp_path, case, update_golden):
    source = tmp_path / f"{case}.pptx"
    source.write_bytes(CASES[case]())
    actual = convert_pages(source, tmp_path / "out", case)
    check_golden_files(PPTX_GOLDEN, actual, expected_pages(PPTX_GOLDEN, case), update_golden)
