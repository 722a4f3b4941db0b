"""The chart kinds beyond bars, lines, pies, areas and scatters: radar, stock, bubble, bars and
lines on one plot area (with or without a second value axis), a pie inside a doughnut; a kind
the preview does not know is named in a warning. Chart text at the sizes the part gives, and
horizontal bars running from the origin (first category at the bottom)."""

import json
import re

import pytest

from lanternquill import _native
from chart_builder import C_NS, cache, chart_xml, plot, series
from pptx_builder import build_pptx, slide_xml, theme_xml
from pptx_frames_builder import chart_frame
from test_chart_part import draw, text_of

CATS = ["Mon", "Tue", "Wed", "Thu", "Fri"]


def coloured(name, values, colour, categories=CATS, value_tag="val", extra=""):
    return series(name, values, categories=categories, value_tag=value_tag).replace("123456", colour).replace(
        "</c:ser>", extra + "</c:ser>")


def group(kind, *series_xml, settings="", axes=(1, 2)):
    ids = "".join(f'<c:axId val="{a}"/>' for a in axes)
    return f"<c:{kind}>{settings}" + "".join(series_xml) + ids + f"</c:{kind}>"


def bubble_series(name, xs, ys, sizes):
    body = series(name, ys, x_values=xs, value_tag="yVal")
    return body.replace("</c:ser>", cache("bubbleSize", sizes) + "</c:ser>")


RADAR = group("radarChart", *[coloured(f"R{k}", [3 + k, 5, 2 + k, 4, 1 + k], c) for k, c in
                              enumerate(["4472C4", "ED7D31", "A5A5A5"])], settings='<c:radarStyle val="marker"/>')
STOCK = group("stockChart", coloured("High", [12, 14, 13, 15, 16], "111111"),
              coloured("Low", [8, 9, 10, 11, 9], "222222"), coloured("Close", [10, 12, 11, 14, 15], "333333"),
              settings="<c:hiLowLines/>")
BUBBLE = group("bubbleChart", bubble_series("B", [1, 2, 3], [4, 5, 6], [10, 40, 90]))
BAR_LINE = group("barChart", coloured("Sales", [10, 20, 30, 40, 50], "4472C4"), settings='<c:barDir val="col"/>') + \
    group("lineChart", coloured("Trend", [15, 18, 28, 35, 52], "ED7D31"))
BAR_LINE_SECONDARY = group("barChart", coloured("Sales", [10, 20, 30, 40, 50], "4472C4"),
                           settings='<c:barDir val="col"/>') + \
    group("lineChart", coloured("Share", [0.1, 0.2, 0.15, 0.3, 0.25], "ED7D31"), axes=(3, 4))
DOUGHNUT_PIE = group("doughnutChart", coloured("Ring", [1, 2, 3], "4472C4", categories=["a", "b", "c"]),
                     settings='<c:holeSize val="50"/>') + \
    group("pieChart", coloured("Core", [3, 1], "ED7D31", categories=["x", "y"]))


def numbers(d):
    return [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", d)]


@pytest.mark.parametrize("plot_xml, expect", [
    (RADAR, lambda n: all(f"radar-{k}" in n for k in range(3)) and "radar-web" in n
     and len([k for k in n if k.startswith("marker-0-")]) == 5),
    (STOCK, lambda n: numbers(n["stock-high-low"].get("d")).count(0) == 0
     and n["stock-high-low"].get("d").count("M") == 5 and "stock-close" in n),
    (BUBBLE, lambda n: len([k for k in n if k.startswith("bubble-0-")]) == 3),
    (BAR_LINE, lambda n: len([k for k in n if k.startswith("group-0-bar-0-")]) == 5 and "group-1-line-0" in n),
    (BAR_LINE_SECONDARY, lambda n: "secondary-axis" in n and "group-1-line-0" in n
     and len([k for k in n if k.startswith("secondary-value-label-")]) >= 3),
    (DOUGHNUT_PIE, lambda n: len([k for k in n if k.startswith("group-0-slice-")]) == 3
     and len([k for k in n if k.startswith("group-1-slice-")]) == 2),
], ids=["radar", "stock", "bubble", "bar-and-line", "bar-and-line-secondary", "doughnut-with-pie"])
def test_chart_kind_is_drawn_without_a_placeholder(tmp_path, plot_xml, expect):
    report, nodes = draw(tmp_path, chart_xml(plot_xml, title="T"))
    assert "unsupported" not in nodes
    assert report["warnings"] == [] or all("chart" not in w for w in report["warnings"])
    assert expect(nodes), sorted(nodes)


def test_radar_points_lie_on_their_spokes(tmp_path):
    _, nodes = draw(tmp_path, chart_xml(RADAR, legend=False))
    # The first spoke points straight up: the first point of every series shares the centre's x.
    xs = [numbers(nodes[f"radar-{k}"].get("d"))[0] for k in range(3)]
    assert max(xs) - min(xs) < 0.01
    # The category names stand at the spokes' ends.
    assert [text_of(nodes[f"category-{i}"]) for i in range(5)] == CATS


def test_secondary_axis_scales_its_own_series(tmp_path):
    _, nodes = draw(tmp_path, chart_xml(BAR_LINE_SECONDARY, legend=False))
    line = numbers(nodes["group-1-line-0"].get("d"))
    ys = line[1::2]
    # 0.3 of a 0..0.3 (or 0.35) axis lies near the top, far above where it would on the bars' 0..50.
    assert min(ys) < 60
    labels = [text_of(v) for k, v in nodes.items() if k.startswith("secondary-value-label-")]
    assert "0" in labels and any(lbl.startswith("0.") for lbl in labels)


def test_lines_over_bars_sit_at_the_band_middles(tmp_path):
    _, nodes = draw(tmp_path, chart_xml(BAR_LINE, legend=False))
    bar = numbers(nodes["group-0-bar-0-0"].get("d"))
    line = numbers(nodes["group-1-line-0"].get("d"))
    # Plot area L 36, W 400, five bands of 80: the first point at 76, inside the first bar.
    assert line[0::2] == [76, 156, 236, 316, 396]
    assert bar[0] < 76 < bar[2]


@pytest.mark.parametrize("plot_xml, drawn", [
    (group("surfaceChart", coloured("S", [1, 2, 3], "4472C4")), False),
    (group("barChart", coloured("B", [1, 2, 3], "4472C4")) + group("surface3DChart", coloured("S", [1], "4472C4")),
     True),
])
def test_kind_not_drawn_is_named_in_a_warning(tmp_path, plot_xml, drawn):
    report, nodes = draw(tmp_path, chart_xml(plot_xml))
    kind = re.findall(r"<c:(surface\w*Chart)>", plot_xml)[0]
    assert report["warnings"] == [f"chart part xl/charts/chart1.xml was drawn without its {kind}"]
    assert ("unsupported" in nodes) == (not drawn)
    assert bool([k for k in nodes if k.startswith("bar-0-")]) == drawn


def test_bubble_chart_in_a_slide_frame(tmp_path):
    part = chart_xml(BUBBLE, title="Bubbles")
    data = build_pptx([slide_xml(chart_frame("rId5"))], theme=theme_xml(),
                      slide_rels={0: [("rId5", "chart", "../charts/chart1.xml")]},
                      extra_parts={"ppt/charts/chart1.xml": part})
    source = tmp_path / "deck.pptx"
    source.write_bytes(data)
    report = json.loads(_native._preview_json(str(source)))
    pages = [p["svg"] for p in report["pages"]]
    assert report["warnings"] == []
    assert pages[0].count('id="pptx-chart-1-1-bubble-0-') == 3
    assert "not supported" not in pages[0]


# ---- text sizes and bar order ----

def sized(plot_xml, title_size=None, base=None, category=None, value=None):
    part = chart_xml(plot_xml, title="Title")
    if title_size:
        part = part.replace("<a:r><a:t>Title", f'<a:r><a:rPr lang="en-US" sz="{title_size}"/><a:t>Title')
    axes = ""
    if category:
        axes += ('<c:catAx><c:axId val="1"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:axPos val="b"/>'
                 f'<c:txPr><a:bodyPr/><a:p><a:pPr><a:defRPr sz="{category}"/></a:pPr></a:p></c:txPr></c:catAx>')
    if value:
        axes += ('<c:valAx><c:axId val="2"/><c:axPos val="l"/>'
                 f'<c:txPr><a:bodyPr/><a:p><a:pPr><a:defRPr sz="{value}"/></a:pPr></a:p></c:txPr></c:valAx>')
    part = part.replace("</c:plotArea>", axes + "</c:plotArea>")
    if base:
        part = part.replace("</c:chart>", f'</c:chart><c:txPr><a:bodyPr/><a:p><a:pPr><a:defRPr sz="{base}"/>'
                                          "</a:pPr></a:p></c:txPr>")
    return part


BARS = group("barChart", coloured("S", [1, 2, 3, 4, 5], "4472C4"), settings='<c:barDir val="col"/>')


@pytest.mark.parametrize("kwargs, title, category, value", [
    ({}, "12", "8", "7"),                                             # nothing given: today's sizes
    ({"title_size": 1800, "category": 1200, "value": 1000}, "18", "12", "10"),
    ({"base": 1000}, "12", "10", "10"),                               # the chart's own default size
    ({"base": 1000, "category": 1400}, "12", "14", "10"),
])
def test_chart_text_takes_the_sizes_the_part_gives(tmp_path, kwargs, title, category, value):
    _, nodes = draw(tmp_path, sized(BARS, **kwargs))

    def size(el):
        return next(e.get("font-size") for e in el.iter() if e.get("font-size"))
    assert size(nodes["title"]) == title
    assert size(nodes["category-0"]) == category
    assert size(nodes["value-label-0"]) == value


@pytest.mark.parametrize("orientation, first_lowest", [("minMax", True), ("maxMin", False), (None, True)])
def test_horizontal_bars_run_from_the_origin(tmp_path, orientation, first_lowest):
    scaling = f'<c:scaling><c:orientation val="{orientation}"/></c:scaling>' if orientation else ""
    bars = group("barChart", coloured("S", [1, 2, 3, 4, 5], "4472C4"), settings='<c:barDir val="bar"/>')
    part = chart_xml(bars, legend=False).replace(
        "</c:plotArea>", f'<c:catAx><c:axId val="1"/>{scaling}<c:axPos val="l"/></c:catAx></c:plotArea>')
    _, nodes = draw(tmp_path, part)
    ys = [float(nodes[f"category-{i}"].get("y")) for i in range(5)]
    assert (ys == sorted(ys, reverse=True)) == first_lowest
    assert (ys == sorted(ys)) == (not first_lowest)
    bar_tops = [numbers(nodes[f"bar-0-{i}"].get("d"))[1] for i in range(5)]
    assert (bar_tops[0] > bar_tops[4]) == first_lowest


def test_second_axis_title_stands_at_the_right(tmp_path):
    def axis(ax_id, pos, title):
        return (f'<c:valAx><c:axId val="{ax_id}"/><c:axPos val="{pos}"/><c:title><c:tx><c:rich><a:p><a:r>'
                f"<a:t>{title}</a:t></a:r></a:p></c:rich></c:tx></c:title></c:valAx>")
    part = chart_xml(BAR_LINE_SECONDARY, legend=False).replace(
        "</c:plotArea>", axis(2, "l", "Sales") + axis(4, "r", "Share") + "</c:plotArea>")
    _, nodes = draw(tmp_path, part)
    assert text_of(nodes["axis-title-1"]) == "Sales"
    assert text_of(nodes["axis-title-2"]) == "Share"
    # Turned a quarter right, right of the second axis.
    transform = nodes["axis-title-2"].get("transform")
    values = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", transform)]
    assert values[:4] == [0, 1, -1, 0] and values[4] > numbers(nodes["secondary-axis"].get("d"))[0]


def test_points_keep_their_own_fills_and_the_first_slice_its_angle(tmp_path):
    # A gauge: a doughnut whose last point is unpainted, turned to start at the left.
    points = ('<c:dPt><c:idx val="0"/><c:spPr><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill></c:spPr></c:dPt>'
              '<c:dPt><c:idx val="2"/><c:spPr><a:noFill/></c:spPr></c:dPt>')
    ring = coloured("Ring", [1, 1, 2], "4472C4", categories=["a", "b", "c"]).replace(
        "<c:cat>", points + "<c:cat>")
    part = chart_xml(group("doughnutChart", ring, settings='<c:firstSliceAng val="270"/><c:holeSize val="50"/>'),
                     legend=False)
    _, nodes = draw(tmp_path, part)
    assert nodes["slice-0"].get("fill") == "#00FF00"
    assert "slice-2" not in nodes
    # The first slice starts at the left (270 degrees clockwise from the top).
    start = numbers(nodes["slice-0"].get("d"))[2:4]
    centre = numbers(nodes["slice-0"].get("d"))[0:2]
    assert start[0] < centre[0] and abs(start[1] - centre[1]) < 0.01


def test_pie_legend_shows_the_points_own_fills(tmp_path):
    points = '<c:dPt><c:idx val="1"/><c:spPr><a:solidFill><a:srgbClr val="FF00FF"/></a:solidFill></c:spPr></c:dPt>'
    pie = coloured("P", [1, 2, 3], "4472C4", categories=["a", "b", "c"]).replace("<c:cat>", points + "<c:cat>")
    _, nodes = draw(tmp_path, chart_xml(group("pieChart", pie)))
    assert nodes["slice-1"].get("fill") == nodes["legend-swatch-1"].get("fill") == "#FF00FF"
    assert nodes["slice-0"].get("fill") == nodes["legend-swatch-0"].get("fill")
