"""TopoJSON topologies: arc decoding (deltas, transform, direction), stitching, the Features
in key order, the fixed notices, and every message of the reader and the arc decoder."""

import json

import pytest

from map_helpers import PROJECTION, error_of, filled_at, map_page, marker_points, subpaths

NOTICES = ["TopoJSON object properties, identifiers, bounding boxes, and topology metadata are omitted",
           "TopoJSON coordinates are treated as WGS 84 longitude/latitude; no CRS metadata or reprojection is available"]
ORDINATES = "TopoJSON coordinate ordinates beyond x/y were omitted"


def topology(objects, arcs=(), transform=None):
    value = {"type": "Topology", "arcs": list(arcs), "objects": objects}
    if transform is not None:
        value["transform"] = transform
    return json.dumps(value)


UNIT = {"scale": [1, 1], "translate": [0, 0]}


def lines_of(tmp_path, text, name="t.json"):
    _, _, nodes = map_page(tmp_path, name, text)
    return subpaths(nodes["topojson-lines"].get("d"))


def test_quantized_arc_is_delta_decoded(tmp_path):
    # [[0,0],[1,1],[2,-1]] decodes to (0,0), (1,1), (3,0): the same line written plainly.
    quantized = topology({"a": {"type": "LineString", "arcs": [0]}}, [[[0, 0], [1, 1], [2, -1]]], UNIT)
    plain = topology({"a": {"type": "LineString", "arcs": [0]}}, [[[0, 0], [1, 1], [3, 0]]])
    assert lines_of(tmp_path, quantized, "q.json") == lines_of(tmp_path, plain, "p.json")


def test_scale_and_translate_and_sums_restart_per_arc(tmp_path):
    transform = {"scale": [0.5, 0.5], "translate": [10, 20]}
    quantized = topology({"a": {"type": "MultiLineString", "arcs": [[0], [1]]}},
                         [[[2, 4], [1, -1]], [[2, 4], [1, -1]]], transform)
    plain = topology({"a": {"type": "MultiLineString", "arcs": [[0], [1]]}},
                     [[[11, 22], [11.5, 21.5]], [[11, 22], [11.5, 21.5]]])
    assert lines_of(tmp_path, quantized, "q.json") == lines_of(tmp_path, plain, "p.json")


def test_stitched_arcs_share_their_endpoint_once_and_reverse(tmp_path):
    arcs = [[[0, 0], [1, 1]], [[1, 1], [2, 0]]]
    [line] = lines_of(tmp_path, topology({"a": {"type": "LineString", "arcs": [0, 1]}}, arcs), "f.json")
    assert len(line) == 3
    [back] = lines_of(tmp_path, topology({"a": {"type": "LineString", "arcs": [-2, -1]}}, arcs), "b.json")
    assert back == line[::-1]


def test_reversed_ring_is_the_same_ring(tmp_path):
    # The arc walked backwards gives the same ring, which the page draws in the orientation its
    # fill needs (outer rings one way, holes the other), whichever way the topology ran it.
    loop = [[[0, 0], [4, 0], [4, 4], [0, 0]]]
    _, _, f = map_page(tmp_path, "f.json", topology({"a": {"type": "Polygon", "arcs": [[0]]}}, loop))
    _, _, b = map_page(tmp_path, "b.json", topology({"a": {"type": "Polygon", "arcs": [[-1]]}}, loop))
    [ring_f] = subpaths(f["topojson-polygons"].get("d"))
    [ring_b] = subpaths(b["topojson-polygons"].get("d"))
    assert sorted(ring_b) == sorted(ring_f)
    assert ring_b == ring_f or ring_b == ring_f[::-1]


def test_overlapping_objects_keep_their_fill_and_holes_stay_holes(tmp_path):
    # A square with a smaller square inside it (two objects, as countries over land), and a
    # third polygon with a hole: the inner square is painted, the hole is not.
    arcs = [[[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]],
            [[3, 3], [6, 3], [6, 6], [3, 6], [3, 3]],
            [[20, 0], [30, 0], [30, 10], [20, 10], [20, 0]],
            [[23, 3], [23, 6], [26, 6], [26, 3], [23, 3]]]
    objects = {"land": {"type": "Polygon", "arcs": [[0]]},
               "country": {"type": "Polygon", "arcs": [[1]]},
               "lake_shore": {"type": "Polygon", "arcs": [[2], [3]]}}
    _, _, nodes = map_page(tmp_path, "o.json", topology(objects, arcs))
    node = nodes["topojson-polygons"]
    rings = subpaths(node.get("d"))
    xs = sorted({x for ring in rings for x, _ in ring})
    ys = sorted({y for ring in rings for _, y in ring})

    def page_point(lon, lat):
        # The page is linear in longitude; latitudes this small are near enough linear too.
        px = xs[0] + (xs[-1] - xs[0]) * lon / 30
        py = ys[-1] - (ys[-1] - ys[0]) * lat / 10
        return px, py

    assert filled_at(node, *page_point(1.5, 1.5))    # the land only
    assert filled_at(node, *page_point(4.5, 4.5))    # the country over the land
    assert filled_at(node, *page_point(21.5, 1.5))   # the holed polygon
    assert not filled_at(node, *page_point(24.5, 4.5))  # its hole
    assert not filled_at(node, *page_point(15, 5))   # between them


def test_features_follow_the_object_names_in_byte_order(tmp_path):
    objects = {"b": {"type": "Point", "coordinates": [10, 0]}, "a": {"type": "Point", "coordinates": [0, 0]}}
    _, root, nodes = map_page(tmp_path, "o.json", topology(objects))
    (x0, _), (x1, _) = marker_points(nodes["topojson-points"].get("d"))
    assert x0 < x1  # "a" first
    assert root.find("{http://www.w3.org/2000/svg}desc").text == (
        "TopoJSON Map Preview map with 2 features, 2 geometries, and 2 positions")


def test_notices_and_extra_ordinates(tmp_path):
    report, _, nodes = map_page(tmp_path, "z.json", topology({"a": {"type": "Point", "coordinates": [10, 20, 30]}}))
    assert report["warnings"] == NOTICES + [ORDINATES, "TopoJSON" + PROJECTION]
    report, _, _ = map_page(tmp_path, "n.json", topology({"a": {"type": "Point", "coordinates": [10, 20]}}))
    assert report["warnings"] == NOTICES + ["TopoJSON" + PROJECTION]


def test_null_geometries_draw_nothing(tmp_path):
    objects = {"a": {"type": "GeometryCollection", "geometries": [{"type": None}, {"type": "Point", "coordinates": [1, 2]}]},
               "b": {"type": None}}
    _, root, nodes = map_page(tmp_path, "null.json", topology(objects))
    assert len(marker_points(nodes["topojson-points"].get("d"))) == 1


def test_quantized_point_is_absolute(tmp_path):
    transform = {"scale": [2, 2], "translate": [1, 1]}
    a = map_page(tmp_path, "a.json", topology({"a": {"type": "MultiPoint", "coordinates": [[1, 1], [3, 2]]}},
                                              transform=transform))[2]
    b = map_page(tmp_path, "b.json", topology({"a": {"type": "MultiPoint", "coordinates": [[3, 3], [7, 5]]}}))[2]
    assert a["topojson-points"].get("d") == b["topojson-points"].get("d")


INVALID = "invalid input: invalid TopoJSON: "
ARC0 = [[[0, 0], [1, 1]]]


@pytest.mark.parametrize("text, message", [
    # Detection needs "Topology", "arcs" and "objects" in quotes; each text names them.
    ('{"Topology": "arcs", "objects"}', INVALID + "invalid JSON: "),
    ('{"Topology" "arcs" "objects"', "invalid input: GeoJSON JSON brackets are unbalanced"),
    ('{"type": "topology", "arcs": [], "objects": {}, "x": "Topology"}', INVALID + "root object must have type 'Topology'"),
    (topology({"a": {}}, transform=[]), INVALID + "transform must be an object"),
    (topology({"a": {}}, transform={"scale": [1, 1]}), INVALID + "transform.translate must be a two-element array"),
    (topology({"a": {}}, transform={"scale": [1], "translate": [0, 0]}), INVALID + "transform.scale must be a two-element array"),
    (topology({"a": {}}, transform={"scale": ["1", 1], "translate": [0, 0]}), INVALID + "transform scale values must be finite numbers"),
    (topology({"a": {}}, transform={"scale": [1, 1], "translate": [0, None]}), INVALID + "transform translate values must be finite numbers"),
    ('{"type": "Topology", "objects": {}, "x": "arcs"}', INVALID + "Topology is missing its arcs array"),
    ('{"type": "Topology", "arcs": [], "objects": []}', INVALID + "Topology is missing its objects object"),
    (topology({}), INVALID + "Topology contains no geometry objects"),
    (topology({"a": 1}), INVALID + "Topology object member must be a geometry object"),
    (topology({"a": {"type": 3}}), INVALID + "TopoJSON geometry is missing a string type"),
    (topology({"a": {"type": "Sphere"}}), "unsupported input: TopoJSON geometry type 'Sphere' is unsupported"),
    (topology({"a": {"type": "Point"}}), INVALID + "TopoJSON point position must contain at least x and y"),
    (topology({"a": {"type": "Point", "coordinates": [1, "2"]}}), INVALID + "TopoJSON coordinate in arc/point 0 is not finite numeric data"),
    (topology({"a": {"type": "MultiPoint"}}), INVALID + "TopoJSON MultiPoint is missing its coordinates array"),
    (topology({"a": {"type": "LineString"}}), INVALID + "TopoJSON LineString is missing its arcs array"),
    (topology({"a": {"type": "MultiLineString", "arcs": [0]}}, ARC0), INVALID + "TopoJSON MultiLineString member must be an arc array"),
    (topology({"a": {"type": "Polygon", "arcs": [0]}}, ARC0), INVALID + "TopoJSON Polygon ring must be an arc array"),
    (topology({"a": {"type": "MultiPolygon", "arcs": [0]}}, ARC0), INVALID + "TopoJSON MultiPolygon member must be a ring array"),
    (topology({"a": {"type": "MultiPolygon", "arcs": [[0]]}}, ARC0), INVALID + "TopoJSON MultiPolygon ring must be an arc array"),
    (topology({"a": {"type": "GeometryCollection"}}), INVALID + "TopoJSON GeometryCollection is missing its geometries array"),
    (topology({"a": {"type": "LineString", "arcs": [1.0]}}, ARC0), INVALID + "TopoJSON arc reference must be an integer"),
    (topology({"a": {"type": "LineString", "arcs": [1]}}, ARC0), INVALID + "TopoJSON geometry references an arc outside the arcs array"),
    (topology({"a": {"type": "LineString", "arcs": [-2]}}, ARC0), INVALID + "TopoJSON geometry references an arc outside the arcs array"),
    (topology({"a": {"type": "LineString", "arcs": [-9223372036854775808]}}, ARC0),
     INVALID + "TopoJSON geometry references an arc outside the arcs array"),
    (topology({"a": {"type": "LineString", "arcs": [0, 1]}}, [[[0, 0], [1, 1]], [[2, 2], [3, 3]]]),
     INVALID + "TopoJSON arcs used in one path do not share a matching endpoint"),
    (topology({"a": {"type": "Point", "coordinates": [0, 0]}}, [[[0, 0]]]), INVALID + "arc 0 must contain at least two positions"),
    (topology({"a": {"type": "Point", "coordinates": [0, 0]}}, [{}]), INVALID + "arc 0 must contain at least two positions"),
    (topology({"a": {"type": "Point", "coordinates": [0, 0]}}, [[[0, 0], [1, 1]], [[1], [2, 2]]]),
     INVALID + "arc 1 contains a position with fewer than two ordinates"),
    (topology({"a": {"type": "Point", "coordinates": [0, 0]}}, [[[0, 0], [1, 2, "z"]]]),
     INVALID + "TopoJSON coordinate in arc/point 0 is not finite numeric data"),
    # An empty array where an ordinate stands (once read past the end of the reader's stack).
    (topology({"a": {"type": "Point", "coordinates": [0, 0]}}, [[[0, 0], [1, 2, []]]]),
     INVALID + "TopoJSON coordinate in arc/point 0 is not finite numeric data"),
    (topology({"a": {"type": "Point", "coordinates": [0, 0]}}, [[[0.5, 1], [1, 1]]], UNIT),
     INVALID + "quantized TopoJSON arc 0 coordinates must be integers"),
    (topology({"a": {"type": "Point", "coordinates": [0, 0]}}, [[[1, 1], [1, 1]]], {"scale": [1e308, 1], "translate": [0, 0]}),
     INVALID + "arc 0 transforms to a non-finite coordinate"),
    (topology({"a": {"type": "Point", "coordinates": [1e308, 0]}}, transform={"scale": [10, 1], "translate": [0, 0]}),
     INVALID + "TopoJSON point transforms to a non-finite coordinate"),
])
def test_errors(tmp_path, text, message):
    assert error_of(tmp_path, "e.json", text).startswith(message)


def test_unquantized_fractional_arc_is_accepted(tmp_path):
    assert lines_of(tmp_path, topology({"a": {"type": "LineString", "arcs": [0]}}, [[[0.5, 1], [1, 2]]]))


def nested(levels):
    g = {"type": "Point", "coordinates": [1, 2]}
    for _ in range(levels):
        g = {"type": "GeometryCollection", "geometries": [g]}
    return g


def test_collection_depth(tmp_path):
    map_page(tmp_path, "d16.json", topology({"a": nested(16)}))
    assert (error_of(tmp_path, "d17.json", topology({"a": nested(17)})) ==
            "safety limit exceeded: TopoJSON GeometryCollection nesting exceeds 16")


def test_decoded_arc_position_budget(tmp_path):
    ok = [[[0, 0]] * 250000, [[0, 0]] * 250000]
    map_page(tmp_path, "ok.json", topology({"a": {"type": "Point", "coordinates": [0, 0]}}, ok))
    over = [[[0, 0]] * 250000, [[0, 0]] * 250001]
    assert (error_of(tmp_path, "over.json", topology({"a": {"type": "Point", "coordinates": [0, 0]}}, over)) ==
            "safety limit exceeded: TopoJSON exceeds 500000 decoded arc positions")


def test_an_arc_used_many_times_is_bounded_by_the_expanded_positions(tmp_path):
    # One shared two-position arc walked back and forth: decoded once, expanded per use.
    refs = [0, -1] * 250000
    text = topology({"a": {"type": "LineString", "arcs": refs}}, [[[0, 0], [1, 1]]])
    assert error_of(tmp_path, "x.json", text) == "safety limit exceeded: TopoJSON expands to more than 500000 positions"


def test_arc_count_limit(tmp_path):
    text = topology({"a": {"type": "Point", "coordinates": [0, 0]}}, [[[0, 0], [0, 0]]] * 200001)
    assert error_of(tmp_path, "arcs.json", text) == "safety limit exceeded: TopoJSON exceeds 200000 arcs"


PLANAR = "TopoJSON coordinates lie outside longitude/latitude bounds and were drawn as planar units without a CRS, y pointing down"


def test_a_pre_projected_topology_is_drawn_in_a_planar_frame_y_down(tmp_path):
    # Quantized screen coordinates of a 975 x 610 frame, as pre-projected US topologies hold:
    # the frame's outline and a mark near its top-left corner.
    arcs = [[[0, 0], [975, 0], [0, 610], [-975, 0], [0, -610]], [[10, 10], [40, 0], [0, 30], [-40, 0], [0, -30]]]
    objects = {"frame": {"type": "Polygon", "arcs": [[0]]}, "mark": {"type": "Polygon", "arcs": [[1]]}}
    report, _, nodes = map_page(tmp_path, "albers.json", topology(objects, arcs, UNIT))
    assert PLANAR in report["warnings"]
    assert not any("WGS 84 longitude/latitude" in w for w in report["warnings"])
    frame, mark = subpaths(nodes["topojson-polygons"].get("d"))
    xs = [x for x, _ in frame]
    ys = [y for _, y in frame]
    # Drawn unprojected: the frame keeps its 975:610 aspect ratio.
    assert (max(xs) - min(xs)) / (max(ys) - min(ys)) == pytest.approx(975 / 610, rel=1e-4)
    # y down: the mark at small y sits at the top of the page.
    assert max(y for _, y in mark) < min(ys) + (max(ys) - min(ys)) * 0.1


def test_a_large_arc_shared_by_two_polygons_converts(tmp_path):
    # One closed arc of 260,000 quantized positions (about 2 MB) used by two polygons: the
    # expanded positions (520,000) pass the 500,000 of a plain cap, as any topology under the
    # reader's byte cap must.
    import math
    n = 260000
    ring, last = [], (0, 0)
    for k in range(n - 1):
        a = 2 * math.pi * k / (n - 1)
        p = (round(5000 * math.cos(a)) + 5000, round(5000 * math.sin(a)) + 5000)
        ring.append([p[0] - last[0], p[1] - last[1]])
        last = p
    first = ring[0]
    ring.append([first[0] - last[0], first[1] - last[1]])  # back to the start: a closed arc
    objects = {"a": {"type": "Polygon", "arcs": [[0]]}, "b": {"type": "Polygon", "arcs": [[-1]]}}
    text = topology(objects, [ring], {"scale": [0.001, 0.001], "translate": [0, 0]})
    assert len(text) > 1_500_000
    _, root, nodes = map_page(tmp_path, "big.json", text)
    assert root.find("{http://www.w3.org/2000/svg}desc").text.endswith("520000 positions")
    # Each polygon's data is over a mebibyte: the polygons are drawn in numbered parts cut
    # between polygons, each a size XML readers take, styled alike.
    parts = [nodes[k] for k in ("topojson-polygons", "topojson-polygons-2")]
    assert set(nodes) == {"topojson-polygons", "topojson-polygons-2"}
    assert [len(subpaths(p.get("d"))) for p in parts] == [1, 1]
    assert all(1_048_576 < len(p.get("d")) < 10_000_000 for p in parts)
    assert parts[0].get("fill") == parts[1].get("fill") and parts[0].get("stroke") == parts[1].get("stroke")


def test_a_repeated_arcs_member_keeps_the_last_as_the_json_reader_does(tmp_path):
    objects = json.dumps({"a": {"type": "LineString", "arcs": [0]}})
    once = '{"type": "Topology", "arcs": [[[0, 0], [1, 1]]], "objects": %s}' % objects
    twice = '{"type": "Topology", "arcs": [[[0, 0], [9, 2]]], "objects": %s, "arcs": [[[0, 0], [1, 1]]]}' % objects
    assert lines_of(tmp_path, twice, "twice.json") == lines_of(tmp_path, once, "once.json")


@pytest.mark.parametrize("arcs, where", [
    ('[[[0, 0], [1, 1]], [[0, 0] [1, 1]]]', "line 3 column 37"),   # inside an arc
    ('[[[0, 0], [1, 1]],\n  [[0, 0], [1, 1]],]', "line 4 column 20"),  # after the last arc
])
def test_a_syntax_error_among_the_arcs_is_placed_in_the_whole_text(tmp_path, arcs, where):
    text = '{"type": "Topology",\n "objects": {"a": {"type": "LineString", "arcs": [0]}},\n "arcs": %s}' % arcs
    message = error_of(tmp_path, "bad.json", text)
    assert message.startswith(INVALID + "invalid JSON: ") and message.endswith(where)


def test_a_point_outside_degree_bounds_makes_the_frame_planar_before_any_arc_is_drawn(tmp_path):
    # The arcs lie within degree bounds; only the point, in the last object, does not.
    objects = {"a": {"type": "LineString", "arcs": [0]}, "z": {"type": "Point", "coordinates": [900, 500]}}
    report, _, nodes = map_page(tmp_path, "p.json", topology(objects, [[[0, 0], [10, 10]]]))
    assert PLANAR in report["warnings"]
    (line,) = subpaths(nodes["topojson-lines"].get("d"))
    # Planar, y down: the line from (0, 0) to (10, 10) runs down the page.
    assert line[1][1] > line[0][1]
