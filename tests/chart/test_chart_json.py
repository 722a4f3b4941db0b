"""Chart JSON input: the reader's acceptance and exact messages, the fixed one-page drawing,
and the chart page read back into CSV."""

import json
import math
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native

NS = "{http://www.w3.org/2000/svg}"


def write_chart(tmp_path, text, name="c.chart"):
    path = tmp_path / name
    path.write_bytes(text.encode() if isinstance(text, str) else text)
    return path


def preview(tmp_path, text, **options):
    report = json.loads(_native._preview_json(str(write_chart(tmp_path, text)), **options))
    return report, report["pages"][0]["svg"]


def nodes(svg):
    """(tag, d or text, attributes) of every drawn element after the page background."""
    root = ET.fromstring(svg)
    out = []
    for el in root:
        tag = el.tag.replace(NS, "")
        if tag == "path":
            out.append(("path", el.get("d"), el.attrib))
        elif tag == "text":
            tspan = el.find(NS + "tspan")
            attrs = dict(el.attrib)
            attrs.update({"span-" + k: v for k, v in tspan.attrib.items()})
            out.append(("text", tspan.text or "", attrs))
    return out


def texts(svg):
    return [t for tag, t, _ in nodes(svg) if tag == "text"]


def error_of(tmp_path, text):
    with pytest.raises(ValueError) as info:
        _native._preview_json(str(write_chart(tmp_path, text)))
    prefix = "invalid input: chart JSON is invalid: "
    message = str(info.value)
    assert message.startswith(prefix), message
    return message[len(prefix):]


SPEC_OBJECT = ('{"type":"bar","labels":["Q1","Q2"],"series":[{"name":"Sales","data":[1,2.5]},'
               '{"name":"Cost","data":[0.5],"color":null}]}')
SPEC_ARRAY = '["bar", null, ["Q1", "Q2"], [["Sales", [1, 2.5], null], ["Cost", [0.5], null]]]'


class TestReader:
    @pytest.mark.parametrize("text, message", [
        ("", "EOF while parsing a value at line 1 column 0"),
        ("  \n ", "EOF while parsing a value at line 2 column 1"),
        ("\ufeff{}", "expected value at line 1 column 1"),
        ('{"type":"bar","series":[]}', "missing field `labels` at line 1 column 26"),
        ('{"labels":[],"series":[]}', "missing field `type` at line 1 column 25"),
        ('{"type":"pie","labels":[]}', "missing field `series` at line 1 column 26"),
        ('{"type":"Bar","labels":[],"series":[]}',
         "unknown variant `Bar`, expected one of `bar`, `line`, `pie`, `donut`, `doughnut`, `area`, `scatter` "
         "at line 1 column 13"),
        ('{"type":" bar","labels":[],"series":[]}',
         "unknown variant ` bar`, expected one of `bar`, `line`, `pie`, `donut`, `doughnut`, `area`, `scatter` "
         "at line 1 column 14"),
        ('["bar", null, []]', "invalid length 3, expected struct ChartSpec with 4 elements at line 1 column 17"),
        ('["bar", null, [], [], 1]', "trailing characters at line 1 column 23"),
        ('{"type":"bar","labels":[],"series":[["s",[1]]]}',
         "invalid length 2, expected struct ChartSeries with 3 elements at line 1 column 45"),
        ('{"type":"bar","type":"line","labels":[],"series":[]}', "duplicate field `type` at line 1 column 20"),
        ('{"type":"bar","labels":[],"labels":[],"series":[]}', "duplicate field `labels` at line 1 column 34"),
        ('{"type":"bar","labels":[],"series":[{"name":"a","name":"b","data":[]}]}',
         "duplicate field `name` at line 1 column 54"),
        ('{"type":"bar","labels":[],"series":[{"data":[]}]}', "missing field `name` at line 1 column 47"),
        ('{"type":"bar","labels":[],"series":[{"name":"s"}]}', "missing field `data` at line 1 column 48"),
        ('{"type":"bar","labels":[2020],"series":[]}',
         "invalid type: integer `2020`, expected a string at line 1 column 28"),
        ('{"type":"bar","labels":[],"series":[{"name":"s","data":[1,null]}]}',
         "invalid type: null, expected f64 at line 1 column 62"),
        ('{"type":"bar","labels":[],"series":[{"name":"s","data":["1"]}]}',
         "invalid type: string \"1\", expected f64 at line 1 column 59"),
        ('{"type":"bar","labels":[],"series":[{"name":"s","data":["\\u0000\\u001f\\""]}]}',
         'invalid type: string "\\0\\u{1f}\\"", expected f64 at line 1 column 72'),
        ('{"type":"bar","labels":[],"series":[{"name":"s","data":[1e400]}]}',
         "number out of range at line 1 column 61"),
        ('{"type":"bar","title":5,"labels":[],"series":[]}',
         "invalid type: integer `5`, expected a string at line 1 column 23"),
        ('{"type":"bar","labels":{},"series":[]}', "invalid type: map, expected a sequence at line 1 column 23"),
        ('{"type":"bar","labels":[],"series":[true]}',
         "invalid type: boolean `true`, expected struct ChartSeries at line 1 column 40"),
        ('"bar"', 'invalid type: string "bar", expected struct ChartSpec at line 1 column 5'),
        ('{"type":"bar","labels":[],"series":[]} {}', "trailing characters at line 1 column 40"),
        ('{"type":"bar","labels":["a\x01"],"series":[]}',
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 27"),
        (b'{"type":"bar","labels":["\xff"],"series":[]}', "invalid unicode code point at line 1 column 26"),
        ('{"type":{"pie":1},"labels":[],"series":[]}',
         "invalid type: integer `1`, expected unit at line 1 column 16"),
        ('{"type":"bar","labels":[],"series":[],}', "trailing comma at line 1 column 39"),
        ('{"type":"bar",\n"labels":[],\n"series":[}', "expected value at line 3 column 11"),
    ])
    def test_refused_with_message_and_position(self, tmp_path, text, message):
        assert error_of(tmp_path, text) == message

    def test_object_and_array_forms_give_the_same_page(self, tmp_path):
        _, a = preview(tmp_path, SPEC_OBJECT)
        _, b = preview(tmp_path, SPEC_ARRAY)
        assert a == b
        assert len([n for n in nodes(a) if n[0] == "path"]) == 5 + 2 + 3  # gridlines, swatches, bars

    @pytest.mark.parametrize("variant", [
        '{"type":"donut","labels":[],"series":[]}',
        '{"type":{"doughnut":null},"labels":[],"series":[]}',
        '{"extra":[1,{"a":[null,{"b":"\\u00e9"}]}],"series":[],"labels":[],"type":"doughnut","title":null}',
        '["donut", null, [], []]',
    ])
    def test_accepted_forms_of_one_empty_doughnut(self, tmp_path, variant):
        _, svg = preview(tmp_path, variant)
        root = ET.fromstring(svg)
        assert root.get("content") == '{"type":"doughnut","title":null,"labels":[],"series":[]}'
        assert nodes(svg) == []

    def test_kind_object_with_pie(self, tmp_path):
        _, svg = preview(tmp_path, '{"type":{"pie":null},"labels":["A"],"series":[{"name":"s","data":[1]}]}')
        assert texts(svg) == ["A: 1 (100.0%)"]

    def test_unknown_keys_skipped_at_any_depth(self, tmp_path):
        deep = "[" * 5000 + "]" * 5000
        text = ('{"type":"line","skip":' + deep + ',"labels":["a"],"series":[{"name":"s","x":{"y":' + deep +
                '},"data":[-3, 2.5]}]}')
        _, svg = preview(tmp_path, text)
        assert json.loads(ET.fromstring(svg).get("content"))["series"] == [
            {"name": "s", "data": [-3.0, 2.5], "color": None}]

    def test_null_title_equals_absent_and_empty_title_is_present(self, tmp_path):
        _, absent = preview(tmp_path, '{"type":"bar","labels":[],"series":[]}')
        _, null = preview(tmp_path, '{"type":"bar","title":null,"labels":[],"series":[]}')
        _, empty = preview(tmp_path, '{"type":"bar","title":"","labels":[],"series":[]}')
        assert absent == null
        first = nodes(empty)[0]
        assert first[0] == "text" and first[1] == "" and first[2]["y"] == "28"
        # The plot top moves to 60: the top gridline lies there.
        assert "M 60.00,60.00 L 600.00,60.00" in [d for tag, d, _ in nodes(empty) if tag == "path"]

    def test_input_byte_limit_is_exact(self, tmp_path):
        text = '{"type":"bar","labels":[],"series":[]}'
        preview(tmp_path, text, max_input_bytes=len(text))
        with pytest.raises(ValueError, match=f"maximum is {len(text) - 1} bytes"):
            preview(tmp_path, text, max_input_bytes=len(text) - 1)

    def test_labels_and_values_are_bounded(self, tmp_path):
        values = ",".join(["0"] * 999_998)
        with pytest.raises(ValueError) as info:
            preview(tmp_path, '{"type":"line","labels":["a","b"],"series":[{"name":"s","data":[' + values + ']}]}')
        assert str(info.value) == "safety limit exceeded: chart JSON exceeds 1000000 labels and values"

    def test_sink_refusal_passes_through(self, tmp_path):
        with pytest.raises(ValueError, match="page count exceeds 0"):
            preview(tmp_path, SPEC_OBJECT, max_pages=0)


class TestValueGrid:
    @pytest.mark.parametrize("data, ticks, emphasised", [
        ([], ["0", "2.5", "5", "7.5", "10"], 0),
        ([0, 0], ["0", "1.25", "2.5", "3.75", "5"], 0),
        ([3, 7], ["0", "2.25", "4.5", "6.75", "9"], 0),
        ([-2, -8], ["-10", "-7.5", "-5", "-2.5", "0"], 4),
        ([-3, 8], ["-5", "-1.25", "2.5", "6.25", "10"], None),
    ])
    def test_ticks_and_the_zero_line(self, tmp_path, data, ticks, emphasised):
        series = [] if not data else [{"name": "s", "data": data}]
        _, svg = preview(tmp_path, json.dumps({"type": "bar", "labels": [], "series": series}))
        drawn = nodes(svg)
        assert [t for tag, t, _ in drawn[:10] if tag == "text"] == ticks
        grid = [attrs for tag, _, attrs in drawn[:10] if tag == "path"]
        strokes = [(a["stroke"], a["stroke-width"]) for a in grid]
        expected = [("#f1f5f9", "1")] * 5
        if emphasised is not None:
            expected[emphasised] = ("#94a3b8", "1.2")
        assert strokes == expected
        assert [a["text-anchor"] for tag, _, a in drawn[:10] if tag == "text"] == ["end"] * 5

    def test_bars_rise_from_zero_with_exact_geometry(self, tmp_path):
        # Range -5..10 over the plot 40..340: y(0) = 240, y(8) = 80, y(-3) = 300.
        spec = {"type": "bar", "labels": ["a", "b"], "series": [{"name": "s", "data": [8, -3]}]}
        _, svg = preview(tmp_path, json.dumps(spec))
        bars = [d for tag, d, _ in nodes(svg) if tag == "path"][5:]
        # band 270, group 189, offset 40.5, slot min(189, 40) = 40, width 36.
        assert bars == ["M 100.50,240.00 L 100.50,80.00 L 136.50,80.00 L 136.50,240.00 Z",
                        "M 370.50,300.00 L 370.50,240.00 L 406.50,240.00 L 406.50,300.00 Z"]
        assert texts(svg)[5:] == ["a", "b"]

    def test_clustered_bars_share_the_group(self, tmp_path):
        spec = {"type": "bar", "labels": ["a"],
                "series": [{"name": "x", "data": [1]}, {"name": "yy", "data": [2], "color": ""}]}
        _, svg = preview(tmp_path, json.dumps(spec))
        drawn = nodes(svg)
        # Legend: swatch at 60, then 60 + 7 * 1 + 32 = 99.
        assert drawn[0][1] == "M 60.0,16.0 h 10 v 10 h -10 Z" and drawn[2][1] == "M 99.0,16.0 h 10 v 10 h -10 Z"
        assert (drawn[1][1], drawn[1][2]["x"], drawn[1][2]["y"]) == ("x", "74", "24")
        bars = [n for n in drawn if n[0] == "path"][7:]
        # band 540, group 378, slot min(189, 40) = 40: bars at the left of the group.
        assert [d.split(" L")[0] for _, d, _ in bars] == ["M 141.00,340.00", "M 181.00,340.00"]
        assert bars[0][2]["fill"] == "#3b82f6"
        assert bars[1][2]["fill"] == ""  # an empty colour text is used as written

    def test_more_labels_than_values_draws_every_label(self, tmp_path):
        spec = {"type": "line", "labels": ["a", "b", "c", "d"], "series": [{"name": "s", "data": [1]}]}
        _, svg = preview(tmp_path, json.dumps(spec))
        labels = [(t, a["x"]) for tag, t, a in nodes(svg) if tag == "text" and a["y"] == "360"]
        assert labels == [("a", "127.5"), ("b", "262.5"), ("c", "397.5"), ("d", "532.5")]

    def test_area_line_and_markers(self, tmp_path):
        spec = {"type": "area", "labels": [], "series": [{"name": "s", "data": [2, 4]}, {"name": "e", "data": []}]}
        _, svg = preview(tmp_path, json.dumps(spec))
        shapes = [n for n in nodes(svg) if n[0] == "path"][2 + 5:]
        fill, line, m1, m2, empty_line = shapes
        # Range 0..5 over 40..340: y(2) = 220, y(4) = 100; centres 195 and 465.
        assert fill[1] == "M 195.00,220.00 L 465.00,100.00 L 465.00,340.00 L 195.00,340.00 Z"
        assert (fill[2]["fill"], fill[2]["fill-opacity"], fill[2]["stroke"]) == ("#3b82f6", "0.25", "none")
        assert line[1] == "M 195.00,220.00 L 465.00,100.00 "
        assert (line[2]["stroke-width"], line[2]["stroke-linecap"], line[2]["stroke-linejoin"]) == \
            ("2.5", "round", "round")
        assert m1[1].startswith("M 195.00,216.00 C 197.21,216.00 199.00,217.79 199.00,220.00 C")
        assert (m1[2]["fill"], m1[2]["stroke"], m1[2]["stroke-width"]) == ("#ffffff", "#3b82f6", "2")
        assert empty_line[1] == "" and empty_line[2]["stroke"] == "#10b981"

    def test_scatter_draws_markers_only(self, tmp_path):
        spec = {"type": "scatter", "labels": [], "series": [{"name": "s", "data": [1]}, {"name": "t", "data": []}]}
        _, svg = preview(tmp_path, json.dumps(spec))
        shapes = [d for tag, d, _ in nodes(svg) if tag == "path"][2 + 5:]
        assert len(shapes) == 1 and shapes[0].startswith("M 330.00,")


class TestPie:
    @pytest.mark.parametrize("title, cy, r", [(None, 190, 140), ("T", 200, 130)])
    def test_slices_rows_and_centre(self, tmp_path, title, cy, r):
        spec = {"type": "pie", "title": title, "labels": ["A", "B"], "series": [{"name": "s", "data": [30, 40]}]}
        _, svg = preview(tmp_path, json.dumps(spec))
        drawn = nodes(svg)[1 if title else 0:]
        assert [t for tag, t, _ in drawn if tag == "text"] == ["A: 30 (42.9%)", "B: 40 (57.1%)"]
        slice0 = drawn[0][1]
        points = [tuple(map(float, slice0.split(" ")[1].split(",")))] + [
            tuple(map(float, piece.strip().split(",")))
            for piece in slice0[:-1].split(" L ")[1:]]
        assert len(points) == 18 and points[-1] == (230.40, cy)
        assert points[0] == (230.40, cy - r)
        end = -math.pi / 2 + 30 / 70 * 2 * math.pi
        assert points[16] == (round(230.39999999999998 + r * math.cos(end), 2), round(cy + r * math.sin(end), 2))
        assert slice0.endswith(" Z") and (drawn[0][2]["stroke"], drawn[0][2]["stroke-width"]) == ("#ffffff", "2")
        row0 = cy - 28
        assert drawn[1][1] == f"M 396.8,{row0 - 8:.1f} h 10 v 10 h -10 Z"
        assert (drawn[2][2]["x"], drawn[2][2]["y"]) == ("412.8", str(row0))
        assert drawn[5][2]["y"] == str(row0 + 24)

    def test_doughnut_inner_ring_runs_backwards(self, tmp_path):
        spec = {"type": "doughnut", "labels": [], "series": [{"name": "s", "data": [1, 1]}]}
        _, svg = preview(tmp_path, json.dumps(spec))
        d = nodes(svg)[0][1]
        pieces = d[:-1].split(" L ")
        assert len(pieces) == 34
        # 0.55 x 140 = 77: the inner ring ends where the slice started, straight up.
        assert pieces[-1].strip() == "230.40,113.00"
        assert texts(svg) == ["Item: 1 (50.0%)", "Item: 1 (50.0%)"]

    def test_non_positive_values_and_palette_by_index(self, tmp_path):
        spec = {"type": "pie", "labels": [], "series": [{"name": "s", "data": [5, -5], "color": "red"}]}
        _, svg = preview(tmp_path, json.dumps(spec))
        drawn = nodes(svg)
        assert texts(svg) == ["Item: 5 (100.0%)", "Item: -5 (0.0%)"]
        assert [n[2]["fill"] for n in drawn if n[0] == "path"] == ["#3b82f6", "#3b82f6", "#10b981", "#10b981"]
        degenerate = drawn[3][1]
        assert len(set(degenerate[:-1].replace("M ", "").split(" L ")[:17])) == 1


class TestEmbeddedSource:
    def test_written_back_with_every_key_in_order(self, tmp_path):
        _, svg = preview(tmp_path, '{"series":[{"data":[1,2.5],"name":"S"}],"labels":["Q1","Q2"],"type":"donut"}')
        content = ET.fromstring(svg).get("content")
        assert content == ('{"type":"doughnut","title":null,"labels":["Q1","Q2"],'
                           '"series":[{"name":"S","data":[1.0,2.5],"color":null}]}')

    def test_page_record(self, tmp_path):
        report, svg = preview(tmp_path, SPEC_OBJECT)
        root = ET.fromstring(svg)
        assert (root.get("width"), root.get("height"), root.get("data-source-format")) == ("640pt", "400pt", "chart")
        assert root.find(NS + "title") is None and report["page_count"] == 1

    def test_read_back_into_csv(self, tmp_path):
        out = tmp_path / "pages"
        out.mkdir()
        _native._convert_json(str(write_chart(tmp_path, SPEC_ARRAY)), str(out))
        _native._reverse_json(str(out / "page-0001.svg"), str(tmp_path / "back.csv"))
        assert (tmp_path / "back.csv").read_text() == 'Label,"Sales","Cost"\n"Q1",1,0.5\n"Q2",2.5,\n'
