"""Charts as spreadsheets draw them: series read from the workbook's cells when the chart
part caches nothing (as openpyxl writes them), scatter series without x values, value-axis
ticks and labels, the series' own colours, markers and data labels, and a chart over a page
split drawn once."""

import json
import re
import xml.etree.ElementTree as ET

import pytest

from chart_builder import A_NS, C_NS, EMU, XDR, chart_book, chart_xml, plot
from lanternquill import _native
from xlsx_builder import CHART_REL, DRAWING_REL, REL_NS, cell, package, rels, row, sheet_xml

PREFIX = "drawing-chart-1-1"


def convert_all(tmp_path, data):
    source = tmp_path / "book.xlsx"
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    return report, [(out / p["svg"]).read_text(encoding="utf-8") for p in report["pages"]]


def nodes_of(svg, prefix=PREFIX):
    found = {}
    for el in ET.fromstring(svg).iter():
        ident = el.get("id") or ""
        if ident.startswith(prefix + "-"):
            found[ident[len(prefix) + 1:]] = el
    return found


def text_of(el):
    return "".join(el.itertext()).strip()


def ref_series(values_ref, categories_ref=None, name_ref=None, x_ref=None, value_tag="val", extra=""):
    """A series that names its cells and caches nothing."""
    body = '<c:idx val="0"/><c:order val="0"/>'
    if name_ref:
        body += f"<c:tx><c:strRef><c:f>{name_ref}</c:f></c:strRef></c:tx>"
    body += extra
    if categories_ref:
        body += f"<c:cat><c:strRef><c:f>{categories_ref}</c:f></c:strRef></c:cat>"
    if x_ref:
        body += f"<c:xVal><c:numRef><c:f>{x_ref}</c:f></c:numRef></c:xVal>"
    body += f"<c:{value_tag}><c:numRef><c:f>{values_ref}</c:f></c:numRef></c:{value_tag}>"
    return f"<c:ser>{body}</c:ser>"


def cached_series(values, extra=""):
    points = "".join(f'<c:pt idx="{i}"><c:v>{v}</c:v></c:pt>' for i, v in enumerate(values))
    return (f'<c:ser><c:idx val="0"/><c:order val="0"/>{extra}<c:val><c:numRef><c:f>Sheet1!$A$1</c:f><c:numCache>'
            f'<c:ptCount val="{len(values)}"/>{points}</c:numCache></c:numRef></c:val></c:ser>')


DATA_ROWS = "".join(row(r, cell(f"A{r}", t, t="str"), cell(f"B{r}", v)) for r, (t, v) in
                    enumerate([("north", "1"), ("south", "3"), ("east", "2")], start=1))


def test_bars_are_read_from_the_cells_when_the_part_caches_nothing(tmp_path):
    part = chart_xml(plot("barChart", ref_series("Sheet1!$B$1:$B$3", "Sheet1!$A$1:$A$3", "Sheet1!$A$1"),
                          settings='<c:barDir val="col"/>'), legend=True)
    _, pages = convert_all(tmp_path, chart_book(part, rows=DATA_ROWS))
    nodes = nodes_of(pages[0])
    heights = []
    for i in range(3):
        d = nodes[f"bar-0-{i}"].get("d").split()
        heights.append(round(float(d[6]) - float(d[2]), 3))  # "M x y H x V bottom H x Z"
    assert heights[1] == pytest.approx(3 * heights[0], abs=0.01)
    assert heights[2] == pytest.approx(2 * heights[0], abs=0.01)
    assert [text_of(nodes[f"category-{j}"]) for j in range(3)] == ["north", "south", "east"]
    assert text_of(nodes["legend-label-0"]) == "north"


def test_series_on_another_sheet_are_read_from_that_sheet(tmp_path):
    part = chart_xml(plot("lineChart", ref_series("'Data sheet'!$B$1:$B$3", "'Data sheet'!$A$1:$A$3")), legend=False)
    frame = (f'<xdr:absoluteAnchor><xdr:pos x="0" y="0"/><xdr:ext cx="{448 * EMU}" cy="{200 * EMU}"/>'
             '<xdr:graphicFrame><xdr:nvGraphicFramePr><xdr:cNvPr id="2" name="Chart 1"/></xdr:nvGraphicFramePr>'
             f'<a:graphic><a:graphicData uri="{C_NS}"><c:chart xmlns:c="{C_NS}" r:id="rIdC"/></a:graphicData>'
             "</a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:absoluteAnchor>")
    drawing = f'<?xml version="1.0"?><xdr:wsDr xmlns:xdr="{XDR}" xmlns:a="{A_NS}" xmlns:r="{REL_NS}">{frame}</xdr:wsDr>'
    data = package([sheet_xml(row(1, cell("A1", "0")), after='<drawing r:id="rIdD"/>'), sheet_xml(DATA_ROWS)],
                   names=["Chart", "Data sheet"],
                   sheet_rels={0: rels(("rIdD", DRAWING_REL, "../drawings/drawing1.xml"))},
                   extra={"xl/drawings/drawing1.xml": drawing,
                          "xl/drawings/_rels/drawing1.xml.rels": rels(("rIdC", CHART_REL, "../charts/chart1.xml")),
                          "xl/charts/chart1.xml": part})
    _, pages = convert_all(tmp_path, data)
    nodes = nodes_of(pages[0])
    assert nodes["line-0"].get("d").count("L") == 2
    assert [text_of(nodes[f"category-{j}"]) for j in range(3)] == ["north", "south", "east"]


def test_scatter_series_without_x_values_uses_one_to_n(tmp_path):
    part = chart_xml(plot("scatterChart", ref_series("Sheet1!$B$1:$B$3", value_tag="yVal"),
                          settings='<c:scatterStyle val="lineMarker"/>'), legend=False)
    _, pages = convert_all(tmp_path, chart_book(part, rows=DATA_ROWS))
    nodes = nodes_of(pages[0])
    # x 1, 2, 3 on an axis of 0..3 over L 36 .. 436; y 1, 3, 2 on 0..3 over B 172 .. T 8.
    assert nodes["scatter-line-0"].get("d") == "M 169.3333 117.3333 L 302.6667 8 L 436 62.6667"
    assert [text_of(nodes[f"x-label-{k}"]) for k in range(4)] == ["0", "1", "2", "3"]


def test_value_axis_has_rounded_ticks_labels_and_gridlines(tmp_path):
    part = chart_xml(plot("barChart", cached_series([1, 2, 3, 4.5]), settings='<c:barDir val="col"/>')
                     + '<c:valAx><c:axId val="2"/><c:majorGridlines/></c:valAx>', legend=False)
    _, pages = convert_all(tmp_path, chart_book(part))
    nodes = nodes_of(pages[0])
    labels = [text_of(nodes[k]) for k in nodes if k.startswith("value-label-")]
    assert labels == ["0", "1", "2", "3", "4", "5"]
    assert nodes["ticks"].get("d").count("M") == 6
    assert nodes["gridlines"].get("d").count("M") == 6
    # The bar of 4.5 on an axis of 0..5 is nine tenths of the plot height (164).
    d = nodes["bar-0-3"].get("d").split()
    assert float(d[6]) - float(d[2]) == pytest.approx(0.9 * 164, abs=0.01)


@pytest.mark.parametrize("sppr, attr, colour", [
    ("", "fill", "#4472C4"),                                                                    # no colour: palette
    ('<c:spPr><a:solidFill><a:srgbClr val="c00000"/></a:solidFill></c:spPr>', "fill", "#C00000"),
    ('<c:spPr><a:solidFill><a:schemeClr val="accent2"><a:lumMod val="75000"/></a:schemeClr></a:solidFill></c:spPr>',
     "fill", "#ED7D31"),
])
def test_bar_colours_come_from_the_series_shape_properties(tmp_path, sppr, attr, colour):
    part = chart_xml(plot("barChart", cached_series([1, 2], extra=sppr)), legend=False)
    _, pages = convert_all(tmp_path, chart_book(part))
    assert nodes_of(pages[0])["bar-0-0"].get(attr) == colour


def test_line_colour_markers_and_data_labels(tmp_path):
    extra = ('<c:spPr><a:ln><a:solidFill><a:srgbClr val="00B050"/></a:solidFill></a:ln></c:spPr>'
             '<c:marker><c:symbol val="square"/></c:marker>'
             '<c:dLbls><c:showVal val="1"/></c:dLbls>')
    part = chart_xml(plot("lineChart", cached_series([1, 2, 3], extra=extra), cached_series([2, 2, 2]),
                          settings='<c:grouping val="standard"/>') , legend=False)
    _, pages = convert_all(tmp_path, chart_book(part))
    nodes = nodes_of(pages[0])
    assert nodes["line-0"].get("stroke") == "#00B050"
    assert nodes["marker-0-1"].get("fill") == "#00B050"
    assert [text_of(nodes[f"data-label-0-{i}"]) for i in range(3)] == ["1", "2", "3"]
    # The second series has no symbol and its group no markers: a plain line, no labels.
    assert not any(k.startswith("marker-1-") or k.startswith("data-label-1-") for k in nodes)


def test_series_line_switched_off_leaves_the_markers(tmp_path):
    extra = '<c:spPr><a:ln w="28575"><a:noFill/></a:ln></c:spPr>'
    ser = (f'<c:ser><c:idx val="0"/><c:order val="0"/>{extra}'
           '<c:yVal><c:numRef><c:f>Sheet1!$A$1</c:f><c:numCache><c:ptCount val="2"/>'
           '<c:pt idx="0"><c:v>1</c:v></c:pt><c:pt idx="1"><c:v>2</c:v></c:pt></c:numCache></c:numRef></c:yVal></c:ser>')
    part = chart_xml(plot("scatterChart", ser, settings='<c:scatterStyle val="lineMarker"/>'), legend=False)
    _, pages = convert_all(tmp_path, chart_book(part))
    nodes = nodes_of(pages[0])
    assert "scatter-line-0" not in nodes and "scatter-point-0-1" in nodes


def test_marker_none_hides_scatter_points(tmp_path):
    extra = '<c:marker><c:symbol val="none"/></c:marker>'
    ser = (f'<c:ser><c:idx val="0"/><c:order val="0"/>{extra}'
           '<c:yVal><c:numRef><c:f>Sheet1!$A$1</c:f><c:numCache><c:ptCount val="2"/>'
           '<c:pt idx="0"><c:v>1</c:v></c:pt><c:pt idx="1"><c:v>2</c:v></c:pt></c:numCache></c:numRef></c:yVal></c:ser>')
    part = chart_xml(plot("scatterChart", ser, settings='<c:scatterStyle val="lineMarker"/>'), legend=False)
    _, pages = convert_all(tmp_path, chart_book(part))
    nodes = nodes_of(pages[0])
    assert "scatter-line-0" in nodes and not any(k.startswith("scatter-point-") for k in nodes)


def test_chart_over_a_page_split_is_drawn_once(tmp_path):
    # One column of 3000 rows prints 45 rows a Letter page, so a page ends after row 2025;
    # the chart spans rows 2021 to 2031.
    rows = "".join(row(r, cell(f"A{r}", str(r))) for r in range(1, 3001))
    anchor = ('<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2020</xdr:row>'
              '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>5</xdr:col><xdr:colOff>0</xdr:colOff>'
              '<xdr:row>2030</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>'
              '<xdr:graphicFrame><xdr:nvGraphicFramePr><xdr:cNvPr id="2" name="Chart 1"/></xdr:nvGraphicFramePr>'
              f'<a:graphic><a:graphicData uri="{C_NS}"><c:chart xmlns:c="{C_NS}" r:id="rIdC"/></a:graphicData>'
              "</a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>")
    drawing = f'<?xml version="1.0"?><xdr:wsDr xmlns:xdr="{XDR}" xmlns:a="{A_NS}" xmlns:r="{REL_NS}">{anchor}</xdr:wsDr>'
    part = chart_xml(plot("barChart", cached_series([1, 2])), legend=False)
    data = package([sheet_xml(rows, after='<drawing r:id="rIdD"/>')],
                   sheet_rels={0: rels(("rIdD", DRAWING_REL, "../drawings/drawing1.xml"))},
                   extra={"xl/drawings/drawing1.xml": drawing,
                          "xl/drawings/_rels/drawing1.xml.rels": rels(("rIdC", CHART_REL, "../charts/chart1.xml")),
                          "xl/charts/chart1.xml": part})
    report, pages = convert_all(tmp_path, data)
    with_chart = [i for i, svg in enumerate(pages) if 'data-content-kind="chart-bar"' in svg]
    assert len(with_chart) == 1
    page = pages[with_chart[0]]
    first, last = map(int, re.search(r"region A(\d+):F(\d+)", page).groups())
    assert first <= 2021 <= last < 2031
    # The page that draws it is the one of its anchor cell, on Letter paper (the sheet gives
    # no pageSetup); the chart is drawn whole there, down past the page's last row.
    assert re.search(r'<svg [^>]*width="612pt" height="792pt"', page)


@pytest.mark.parametrize("space_sppr, fill", [
    ("", "#FFFFFF"),                                                            # the default chart area
    ('<c:spPr><a:solidFill><a:srgbClr val="FFF2CC"/></a:solidFill></c:spPr>', "#FFF2CC"),
    ('<c:spPr><a:noFill/></c:spPr>', None),                                      # transparent: no box
])
def test_chart_area_is_filled_as_the_part_says(tmp_path, space_sppr, fill):
    part = chart_xml(plot("barChart", cached_series([1, 2])), legend=False)
    part = part.replace("</c:chart>", "</c:chart>" + space_sppr)
    _, pages = convert_all(tmp_path, chart_book(part))
    nodes = nodes_of(pages[0])
    if fill is None:
        assert "background" not in nodes
    else:
        assert nodes["background"].get("fill") == fill
        assert list(nodes)[0] == "background"


@pytest.mark.parametrize("axis, cache_code, labels", [
    ('<c:numFmt formatCode="#,##0" sourceLinked="0"/>', "General",
     ["0", "50,000", "100,000", "150,000", "200,000", "250,000"]),
    ('<c:numFmt formatCode="General" sourceLinked="1"/>', "$#,##0",
     ["$0", "$50,000", "$100,000", "$150,000", "$200,000", "$250,000"]),
    ("", "General", ["0", "50000", "100000", "150000", "200000", "250000"]),
])
def test_value_axis_labels_use_the_axis_or_source_number_format(tmp_path, axis, cache_code, labels):
    ser = ('<c:ser><c:idx val="0"/><c:order val="0"/><c:dLbls><c:showVal val="1"/></c:dLbls>'
           f'<c:val><c:numRef><c:f>Sheet1!$A$1</c:f><c:numCache><c:formatCode>{cache_code}</c:formatCode>'
           '<c:ptCount val="2"/><c:pt idx="0"><c:v>120000</c:v></c:pt><c:pt idx="1"><c:v>250000</c:v></c:pt>'
           '</c:numCache></c:numRef></c:val></c:ser>')
    part = chart_xml(plot("barChart", ser) + f'<c:valAx><c:axId val="2"/>{axis}</c:valAx>', legend=False)
    _, pages = convert_all(tmp_path, chart_book(part))
    nodes = nodes_of(pages[0])
    assert [text_of(nodes[k]) for k in nodes if k.startswith("value-label-")] == labels
    # Data labels follow the values' own format.
    expected = {"General": "250000", "$#,##0": "$250,000"}[cache_code]
    assert text_of(nodes["data-label-0-1"]) == expected
