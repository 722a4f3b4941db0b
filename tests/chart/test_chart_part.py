"""Chart parts of office packages, drawn inside worksheet pages: every chart kind with its
exact geometry, the placeholders of the kinds not drawn, titles and legends, and the
errors and warnings of reading a chart part."""

import json
import xml.etree.ElementTree as ET

import pytest

from chart_builder import chart_book, chart_xml, plot, series
from lanternquill import _native

NS = "{http://www.w3.org/2000/svg}"
PREFIX = "drawing-chart-1-1"


def convert(tmp_path, data, **options):
    source = tmp_path / "book.xlsx"
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    return report, (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")


def convert_error(tmp_path, data, **options):
    source = tmp_path / "book.xlsx"
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises((ValueError, RuntimeError)) as info:
        _native._convert_json(str(source), str(out), **options)
    return str(info.value)


def chart_nodes(svg):
    """id (without the chart's prefix) -> element, in drawing order."""
    found = {}
    for el in ET.fromstring(svg).iter():
        ident = el.get("id") or ""
        if ident.startswith(PREFIX + "-"):
            found[ident[len(PREFIX) + 1:]] = el
    return found


def text_of(el):
    return "".join(el.itertext()).strip()


def draw(tmp_path, chart, **frame):
    report, svg = convert(tmp_path, chart_book(chart, **frame))
    return report, chart_nodes(svg)


# Frame 448 x 200 at the origin without legend: L 36, T 8, W 400, H 164, B 172.

class TestKinds:
    def test_clustered_bars_have_exact_widths(self, tmp_path):
        rows = [[1, 2, 3, 4], [2, 4, 5, 6], [10, 3, 2, 1]]
        part = chart_xml(plot("barChart", *[series(f"S{k}", v) for k, v in enumerate(rows)],
                              settings='<c:barDir val="col"/><c:grouping val="clustered"/>'), legend=False)
        _, nodes = draw(tmp_path, part)
        # band 100, slot 25, bar 22.5; series 1 at category 2 starts at L + 237.5.
        assert nodes["bar-1-2"].get("d") == "M 273.5 90 H 296 V 172 H 273.5 Z"
        assert nodes["bar-0-0"].get("d") == "M 48.5 155.6 H 71 V 172 H 48.5 Z"
        assert nodes["axes"].get("d") == "M 36 8 V 172 H 436"
        # The series' own fill (c:spPr) colours its bars.
        assert [nodes[f"bar-{s}-0"].get("fill") for s in range(3)] == ["#123456"] * 3
        assert len([k for k in nodes if k.startswith("bar-")]) == 12

    def test_horizontal_stacked_bars_with_a_negative_value(self, tmp_path):
        part = chart_xml(plot("barChart", series("a", [2]), series("b", [-1]),
                              settings='<c:barDir val="bar"/><c:grouping val="stacked"/>'), legend=False)
        _, nodes = draw(tmp_path, part)
        # Range -1..2 over W 400: zero at x = L + 133.3333.
        assert nodes["axes"].get("d") == "M 36 172 H 436 M 169.3333 8 V 172"
        assert nodes["bar-0-0"].get("d") == "M 169.3333 28.5 H 436 V 139.2 H 169.3333 Z"
        assert nodes["bar-1-0"].get("d") == "M 36 28.5 H 169.3333 V 139.2 H 36 Z"

    def test_pie_slices_are_arcs_by_point_index(self, tmp_path):
        part = chart_xml(plot("pieChart", series("s", [1, None, 3], categories=["A", "B", "C"])), legend=False)
        _, nodes = draw(tmp_path, part)
        assert nodes["slice-0"].get("d") == "M 236 90 L 236 16.2 A 73.8 73.8 0 0 1 309.8 90 Z"
        assert nodes["slice-2"].get("d") == "M 236 90 L 309.8 90 A 73.8 73.8 0 1 1 236 16.2 Z"
        assert "slice-1" not in nodes
        assert (nodes["slice-2"].get("fill"), nodes["slice-2"].get("stroke")) == ("#A5A5A5", "#FFFFFF")

    @pytest.mark.parametrize("hole, d", [
        ("", "M 180.65 90 A 55.35 55.35 0 1 0 291.35 90 A 55.35 55.35 0 1 0 180.65 90 Z"),
        ('<c:holeSize val="50"/>', "M 199.1 90 A 36.9 36.9 0 1 0 272.9 90 A 36.9 36.9 0 1 0 199.1 90 Z"),
        ('<c:holeSize val="95"/>', "M 180.65 90 A 55.35 55.35 0 1 0 291.35 90 A 55.35 55.35 0 1 0 180.65 90 Z"),
    ])
    def test_doughnut_hole(self, tmp_path, hole, d):
        part = chart_xml(plot("doughnutChart", series("s", [1, 1]), settings=hole), legend=False)
        _, nodes = draw(tmp_path, part)
        assert nodes["doughnut-hole"].get("d") == d
        assert list(nodes)[-1] == "doughnut-hole"

    def test_pie_without_positive_values_draws_only_the_legend(self, tmp_path):
        part = chart_xml(plot("pieChart", series("s", [0, -2], categories=["x", "y"])))
        _, nodes = draw(tmp_path, part)
        assert [k for k in nodes if not k.startswith("legend-")] == ["background"]
        assert [text_of(nodes[f"legend-label-{k}"]) for k in range(2)] == ["x", "y"]

    def test_line_gap_starts_a_new_subpath(self, tmp_path):
        part = chart_xml(plot("lineChart", series("s", [1, None, 3], categories=["a", "b", "c"])), legend=False)
        _, nodes = draw(tmp_path, part)
        assert nodes["line-0"].get("d") == "M 36 117.3333 M 436 8 "
        assert (nodes["line-0"].get("stroke"), nodes["line-0"].get("stroke-width")) == ("#123456", "1.5")
        # Category labels sit at the ends of the axis for lines, and come before the line.
        assert [(text_of(nodes[f"category-{j}"]), nodes[f"category-{j}"].get("x")) for j in range(3)] == [
            ("a", "36"), ("b", "236"), ("c", "436")]
        assert list(nodes).index("category-0") < list(nodes).index("line-0")

    def test_area_outline_runs_forward_and_back(self, tmp_path):
        part = chart_xml(plot("areaChart", series("s", [2, 4])), legend=False)
        _, nodes = draw(tmp_path, part)
        assert nodes["area-0"].get("d") == "M 36 90 L 436 8 L 436 172 L 36 172 Z "
        assert (nodes["area-0"].get("fill-opacity"), nodes["area-0"].get("stroke-width")) == ("0.28", "1.25")

    @pytest.mark.parametrize("style, line, points", [("marker", False, 2), ("line", True, 0),
                                                      ("smooth", True, 0), ("lineMarker", True, 2)])
    def test_scatter_styles(self, tmp_path, style, line, points):
        ser = series("s", [10, 20], x_values=[1, 2], value_tag="yVal")
        part = chart_xml(plot("scatterChart", ser, settings=f'<c:scatterStyle val="{style}"/>'), legend=False)
        _, nodes = draw(tmp_path, part)
        assert ("scatter-line-0" in nodes) == line
        assert len([k for k in nodes if k.startswith("scatter-point-0-")]) == points
        if line:
            # Both axes start at zero, as a spreadsheet's automatic scale does: x 1 of 0..2
            # lies mid-axis, y 10 of 0..20 mid-height.
            assert nodes["scatter-line-0"].get("d") == "M 236 90 L 436 8"
        if points:
            assert nodes["scatter-point-0-0"].get("d") == "M 234 90 A 2 2 0 1 0 238 90 A 2 2 0 1 0 234 90 Z"

    # Radar, stock, bubble and combined charts are drawn (test_chart_kinds.py); a kind the
    # preview does not know keeps a placeholder, and the converter names it in a warning.
    @pytest.mark.parametrize("plot_xml, message", [
        (plot("surfaceChart", series("a", [1])), "This chart type is not supported"),
        (plot("ofPieChart", series("a", [1])), "This chart type is not supported"),
    ])
    def test_kinds_not_drawn_get_a_placeholder(self, tmp_path, plot_xml, message):
        report, nodes = draw(tmp_path, chart_xml(plot_xml, title="T"))
        assert list(nodes) == ["background", "title", "unsupported"]
        assert text_of(nodes["unsupported"]) == message
        assert (nodes["unsupported"].get("x"), nodes["unsupported"].get("y")) == ("224", "100")
        assert len(report["warnings"]) == 1 and "was drawn without its" in report["warnings"][0]


class TestTextAndLegend:
    def test_chart_and_axis_titles_are_drawn_apart_with_entities_resolved(self, tmp_path):
        axis = ('<c:valAx><c:axId val="2"/><c:axPos val="l"/><c:title><c:tx><c:rich><a:p><a:r><a:t>US&amp;D</a:t>'
                '</a:r></a:p></c:rich></c:tx></c:title></c:valAx>'
                '<c:catAx><c:axId val="1"/><c:axPos val="b"/><c:title><c:tx><c:rich><a:p><a:r><a:t>Region</a:t>'
                '</a:r></a:p></c:rich></c:tx></c:title></c:catAx>')
        part = chart_xml(plot("barChart", series("s", [1])), title="R&amp;D Sales", legend=False, extra=axis)
        _, nodes = draw(tmp_path, part)
        # The axis titles were once glued onto the chart title ("R&D Sales US&D Region").
        assert text_of(nodes["title"]) == "R&D Sales"
        assert (nodes["title"].get("x"), nodes["title"].get("y")) == ("224", "16")
        assert text_of(nodes["axis-title-0"]) == "Region"
        assert text_of(nodes["axis-title-1"]) == "US&D"
        assert nodes["axis-title-1"].get("transform") == "matrix(0 -1 1 0 9 92)"
        # The title moves the plot top to 24; the axis titles take a column left and a line below.
        assert nodes["axes"].get("d") == "M 48 24 V 160 H 436"

    def test_legend_names_blank_series_and_shortens_labels(self, tmp_path):
        long_name = "N" * 50
        part = chart_xml(plot("barChart", series(long_name, [1]), series(" ", [2]), series(None, [3])))
        # Frame 548 wide: legend width 100, W 400, legend origin (444, 16).
        _, nodes = draw(tmp_path, part, width=548)
        assert nodes["legend-swatch-0"].get("d") == "M 444 16 H 451 V 23 H 444 Z"
        assert (nodes["legend-label-0"].get("x"), nodes["legend-label-0"].get("y")) == ("455", "22.5")
        assert [text_of(nodes[f"legend-label-{k}"]) for k in range(3)] == ["N" * 20 + "\u2026", "Series 2", "Series 3"]

    def test_legend_rows_overflow(self, tmp_path):
        part = chart_xml(plot("lineChart", *[series(f"s{k}", [k]) for k in range(20)]))
        _, nodes = draw(tmp_path, part, height=136)  # H = 100: 9 rows
        assert len([k for k in nodes if k.startswith("legend-label-")]) == 9
        assert text_of(nodes["legend-overflow"]) == "+ 11 more"

    def test_legend_deleted(self, tmp_path):
        part = chart_xml(plot("barChart", series("s", [1])), legend=False,
                         extra="").replace("<c:plotVisOnly", '<c:legend><c:delete val="1"/></c:legend><c:plotVisOnly')
        _, nodes = draw(tmp_path, part)
        assert not [k for k in nodes if k.startswith("legend")]


class TestReading:
    def test_malformed_chart_xml_ends_the_conversion(self, tmp_path):
        message = convert_error(tmp_path, chart_book("<c:chartSpace><c:chart></c:plotArea></c:chartSpace>"))
        assert message.startswith("XML error: ")

    def test_missing_chart_part_is_a_warning(self, tmp_path):
        report, svg = convert(tmp_path, chart_book(None))
        assert report["warnings"] == ["chart part xl/charts/chart1.xml is missing"]
        assert PREFIX not in svg

    # A chart past one of its limits fails that chart alone: the sheet is drawn without it,
    # with the reason.
    @pytest.mark.parametrize("part, message", [
        (chart_xml(plot("barChart", *[series(f"s{k}", [k] * 50) for k in range(4)])),
         "chart XML exceeds 600 events"),
        (chart_xml(plot("barChart", '<c:ser><c:val><c:numRef><c:numCache><c:pt idx="600"><c:v>1</c:v></c:pt>'
                                    '</c:numCache></c:numRef></c:val></c:ser>')),
         "chart point index 600 exceeds chart event limit 600"),
        (chart_xml(plot("barChart", '<c:ser><c:val><c:numRef><c:numCache><c:ptCount val="601"/>'
                                    '</c:numCache></c:numRef></c:val></c:ser>')),
         "chart point count 601 exceeds chart event limit 600"),
    ])
    def test_a_chart_past_its_limits_is_left_out_with_the_reason(self, tmp_path, part, message):
        report, svg = convert(tmp_path, chart_book(part), max_xml_events=600)
        assert report["warnings"] == ["chart part xl/charts/chart1.xml was not drawn: " + message]
        assert PREFIX not in svg
        assert ">1<" in svg  # the sheet's cell A1 is still drawn

    def test_sparse_cache_and_unreadable_numbers(self, tmp_path):
        ser = ('<c:ser><c:val><c:numRef><c:numCache><c:pt idx="3"><c:v> 4 </c:v></c:pt><c:pt><c:v>x</c:v></c:pt>'
               '<c:pt><c:v>1e999</c:v></c:pt><c:pt><c:v><![CDATA[2]]></c:v></c:pt><c:pt><c:v>2</c:v></c:pt>'
               '</c:numCache></c:numRef></c:val></c:ser>')
        _, nodes = draw(tmp_path, chart_xml(plot("barChart", ser), legend=False))
        # Eight slots, values at 3 and 7 only: band 50.
        assert sorted(k for k in nodes if k.startswith("bar-")) == ["bar-0-3", "bar-0-7"]
        assert nodes["bar-0-3"].get("d") == "M 192.25 8 H 226 V 172 H 192.25 Z"
