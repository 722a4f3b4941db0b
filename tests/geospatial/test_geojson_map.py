"""GeoJSON files through the map renderer: the page, its three path nodes, the fit of the
frame, the notices, and the messages of the walk, the prescan and the limits."""

import json
import math

import pytest

from map_helpers import PROJECTION, error_of, filled_at, longest_step, map_page, marker_points, page_warnings, subpaths

METADATA = "feature properties, identifiers, bbox, and foreign metadata are not shown"
ALTITUDE = "GeoJSON altitude and additional coordinate dimensions were ignored"
CLOSED = "open GeoJSON polygon rings were closed for preview"
SHORT = "GeoJSON polygon rings with fewer than three positions were omitted"
ANTIMERIDIAN = "lines and polygon rings crossing the antimeridian were cut at \u00b1180\u00b0"
CLAMPED = "latitudes beyond \u00b185.051129\u00b0 were clamped for Web Mercator"
NORMALISED = ("longitudes beyond \u00b1180\u00b0 (antimeridian-unwrapped geometry, e.g. the Aleutian Islands) "
              "were normalized into WGS 84 bounds")


def geojson(value):
    return json.dumps(value)


def feature(geometry, **extra):
    return {"type": "Feature", "geometry": geometry, "properties": None, **extra}


def collection(*features, **extra):
    return {"type": "FeatureCollection", "features": list(features), **extra}


def point(x, y):
    return {"type": "Point", "coordinates": [x, y]}


def mercator_y(lat):
    return math.log(math.tan(math.pi / 4 + lat * math.pi / 360))


def test_two_points_page_description_nodes_and_report(tmp_path):
    report, root, nodes = map_page(tmp_path, "two.geojson",
                                   geojson(collection(feature(point(0, 0)), feature(point(10, 10)))))
    assert (root.get("width"), root.get("height")) == ("1200pt", "800pt")
    assert root.find("{http://www.w3.org/2000/svg}title").text == "GeoJSON Map Preview"
    assert (root.find("{http://www.w3.org/2000/svg}desc").text ==
            "GeoJSON Map Preview map with 2 features, 2 geometries, and 2 positions")
    assert list(nodes) == ["geojson-points"]
    el = nodes["geojson-points"]
    assert el.get("data-semantic-role") == "geojson:point"
    assert el.get("data-content-kind") == "geojson-point"
    assert (el.get("fill"), el.get("stroke"), el.get("stroke-width")) == ("#DC2626", "#FFFFFF", "1")
    assert report["warnings"] == ["GeoJSON" + PROJECTION]
    assert page_warnings(root) == ["GeoJSON" + PROJECTION]
    # Projected 10 degrees wide and a little more tall: the height decides the scale and the
    # drawing is centred horizontally.
    (x0, y0), (x1, y1) = marker_points(el.get("d"))
    assert (y0, y1) == (760.0, 40.0)
    assert x0 + x1 == pytest.approx(1200, abs=0.002)
    assert x1 - x0 == pytest.approx(720 * (10 * math.pi / 180) / mercator_y(10), abs=0.002)


def test_single_point_is_drawn_in_the_middle_of_the_frame(tmp_path):
    _, _, nodes = map_page(tmp_path, "one.geojson", geojson(feature(point(13.4, 52.5))))
    assert nodes["geojson-points"].get("d") == "M 596.000 400.000 a4 4 0 1 0 8 0 a4 4 0 1 0 -8 0 "


def test_line_along_a_parallel_spans_the_frame_at_its_middle(tmp_path):
    line = {"type": "LineString", "coordinates": [[-20, 30], [40, 30]]}
    _, _, nodes = map_page(tmp_path, "line.geojson", geojson(line))
    assert nodes["geojson-lines"].get("d") == "M 40.000 400.000 L 1160.000 400.000 "
    el = nodes["geojson-lines"]
    assert (el.get("fill"), el.get("stroke"), el.get("stroke-width")) == ("none", "#1D4ED8", "2")


def test_node_order_styles_and_no_miter_limit_below_one(tmp_path):
    square = {"type": "Polygon", "coordinates": [[[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]]]}
    line = {"type": "LineString", "coordinates": [[1, 1], [9, 9]]}
    _, root, nodes = map_page(tmp_path, "all.geojson",
                              geojson(collection(feature(point(5, 5)), feature(line), feature(square))))
    assert list(nodes) == ["geojson-polygons", "geojson-lines", "geojson-points"]
    polygons = nodes["geojson-polygons"]
    assert (polygons.get("fill-rule"), polygons.get("fill"), polygons.get("stroke"),
            polygons.get("stroke-width")) == ("nonzero", "#BFDBFE", "#2563EB", "1.5")
    assert polygons.get("data-semantic-role") == "geojson:polygon"
    for el in root.iter("{http://www.w3.org/2000/svg}path"):
        limit = el.get("stroke-miterlimit")
        assert limit is None or float(limit) >= 1
    # Taller than wide after projection: 720 points tall, centred horizontally.
    [ring] = subpaths(polygons.get("d"))
    assert polygons.get("d").endswith("Z ")
    assert [y for _, y in ring] == [760.0, 760.0, 40.0, 40.0, 760.0]
    width = 720 * (10 * math.pi / 180) / mercator_y(10)
    assert ring[0][0] == pytest.approx(600 - width / 2, abs=0.002)


def test_format_id_with_capitals_gives_lower_case_node_ids(tmp_path):
    # The GeoJSON reader passes "geojson"; the renderer lower-cases whatever id it is given,
    # which the ids of every other reader rely on. Only the node ids are checked here.
    _, root, nodes = map_page(tmp_path, "ids.geojson", geojson(point(1, 2)))
    assert root.get("data-source-format") == "geojson"
    assert all(key == key.lower() for key in nodes)


@pytest.mark.parametrize("value, notices", [
    (feature(point(1, 2), properties={"name": "x"}), [METADATA]),
    (feature(point(1, 2), properties={}), []),
    (feature(point(1, 2), properties=[]), [METADATA]),
    (feature(point(1, 2), id=7), [METADATA]),
    (collection(feature(point(1, 2)), bbox=[0, 0, 1, 1]), [METADATA]),
    (collection(feature(point(1, 2)), name="layer"), [METADATA]),
    ({"type": "Point", "coordinates": [1, 2], "crs": {}}, [METADATA]),
    (collection(feature(point(1, 2)), feature(None)), [METADATA]),
    (point(1, 2) | {"coordinates": [1, 2, 3]}, [ALTITUDE]),
    ({"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1]]]}, [CLOSED]),
    ({"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 0]], [[0, 0], [1, 1]]]}, [SHORT]),
    ({"type": "LineString", "coordinates": [[179, 0], [181, 1]]}, [ANTIMERIDIAN, NORMALISED]),
    (point(1, 89), [CLAMPED]),
    (point(1, 85.05), []),
])
def test_loss_notices_follow_the_projection_notice_in_fixed_order(tmp_path, value, notices):
    report, root, _ = map_page(tmp_path, "n.geojson", geojson(value))
    assert report["warnings"] == ["GeoJSON" + PROJECTION] + notices
    assert page_warnings(root) == ["GeoJSON" + PROJECTION] + notices


def test_longitudes_are_normalised_and_latitudes_clamped(tmp_path):
    # 190 is drawn where -170 is; latitude 89 where the clamp is.
    _, _, a = map_page(tmp_path, "a.geojson", geojson({"type": "MultiPoint", "coordinates": [[190, 10], [0, 89]]}))
    _, _, b = map_page(tmp_path, "b.geojson",
                       geojson({"type": "MultiPoint", "coordinates": [[-170, 10], [0, 85.0511287798066]]}))
    assert a["geojson-points"].get("d") == b["geojson-points"].get("d")


# Geometry unwrapped more than once comes back by whole turns, with the notice: the
# polygon near 658.8 degrees is drawn as its twin near 298.8 (and -61.2) is.
@pytest.mark.parametrize("turns", [1, 2, -1, -3])
def test_longitudes_wrapped_many_times_are_normalised(tmp_path, turns):
    ring = [[-61.2, 14.4], [-60.8, 14.4], [-60.8, 14.9], [-61.2, 14.9], [-61.2, 14.4]]
    shifted = [[x + 360 * turns + (360 if turns > 0 else 0), y] for x, y in ring]
    report, _, far = map_page(tmp_path, "far.geojson", geojson({"type": "Polygon", "coordinates": [shifted]}))
    _, _, near = map_page(tmp_path, "near.geojson", geojson({"type": "Polygon", "coordinates": [
        [[x + 360, y] for x, y in ring]]}))
    assert NORMALISED in report["warnings"]
    assert far["geojson-polygons"].get("d") == near["geojson-polygons"].get("d")


def test_open_ring_is_closed_and_a_polygon_without_its_outer_ring_keeps_the_rest(tmp_path):
    value = {"type": "Polygon", "coordinates": [[[0, 0], [1, 1]], [[0, 0], [4, 0], [4, 4]]]}
    _, _, nodes = map_page(tmp_path, "p.geojson", geojson(value))
    [ring] = subpaths(nodes["geojson-polygons"].get("d"))
    assert len(ring) == 4 and ring[0] == ring[-1]


@pytest.mark.parametrize("text, message", [
    ("7", "invalid input: GeoJSON object is missing a string 'type' member"),
    ("{}", "invalid input: GeoJSON object is missing a string 'type' member"),
    ('{"type": "FeatureCollection"}', "invalid input: GeoJSON FeatureCollection is missing its features array"),
    (geojson(collection(point(1, 2))), "invalid input: GeoJSON FeatureCollection contains a non-Feature member"),
    (geojson(collection()), "invalid input: GeoJSON contains no renderable geometry positions"),
    (geojson(collection(feature(None))), "invalid input: GeoJSON contains no renderable geometry positions"),
    (geojson({"type": "LineString", "coordinates": [[1, 2]]}), "invalid input: GeoJSON produced no finite projected bounds"),
    (geojson({"type": "point", "coordinates": [1, 2]}), "unsupported input: unsupported GeoJSON geometry type 'point'"),
    (geojson(feature({"coordinates": [1, 2]})), "invalid input: GeoJSON geometry is missing its type"),
    (geojson({"type": "Point"}), "invalid input: GeoJSON object is missing 'coordinates'"),
    (geojson({"type": "MultiLineString", "coordinates": 3}), "invalid input: GeoJSON MultiLineString coordinates must be an array"),
    (geojson({"type": "MultiPolygon", "coordinates": {}}), "invalid input: GeoJSON MultiPolygon coordinates must be an array"),
    (geojson({"type": "GeometryCollection"}), "invalid input: GeoJSON GeometryCollection is missing its geometries array"),
    (geojson({"type": "Polygon", "coordinates": 1}), "invalid input: GeoJSON Polygon coordinates must be an array"),
    (geojson({"type": "LineString", "coordinates": 1}), "invalid input: GeoJSON coordinates must be an array"),
    (geojson(point(1, 2) | {"coordinates": [1]}), "invalid input: GeoJSON position must contain longitude and latitude"),
    (geojson(point(1, 2) | {"coordinates": []}), "invalid input: GeoJSON position must contain longitude and latitude"),
    (geojson(point(1, 2) | {"coordinates": ["1", 2]}), "invalid input: GeoJSON longitude must be numeric"),
    (geojson(point(1, 2) | {"coordinates": [1, None]}), "invalid input: GeoJSON latitude must be numeric"),
    (geojson(point(1e7, 0)), "invalid input: GeoJSON longitude/latitude is outside WGS 84 bounds"),
    (geojson(point(0, 90.1)), "invalid input: GeoJSON longitude/latitude is outside WGS 84 bounds"),
    ('{"type": "Point", "coordinates": [1e400, 0]}', "invalid input: invalid GeoJSON: "),
    ("   \n", "invalid input: invalid GeoJSON: "),
    ("[" * 65 + "]" * 65, "safety limit exceeded: GeoJSON JSON nesting exceeds 64"),
    ("[]]", "invalid input: GeoJSON JSON brackets are unbalanced"),
    ("[[]", "invalid input: GeoJSON JSON brackets are unbalanced"),
])
def test_errors(tmp_path, text, message):
    assert error_of(tmp_path, "e.geojson", text).startswith(message)


def test_nesting_of_64_passes_the_prescan(tmp_path):
    # 64 levels of brackets are only refused later, as a value that is not a GeoJSON object.
    text = "[" * 64 + "]" * 64
    assert error_of(tmp_path, "deep.geojson", text) == "invalid input: GeoJSON object is missing a string 'type' member"


def nested_collections(levels):
    geometry = point(1, 2)
    for _ in range(levels):
        geometry = {"type": "GeometryCollection", "geometries": [geometry]}
    return geometry


def test_collection_depth_16_is_accepted_and_17_refused(tmp_path):
    report, root, _ = map_page(tmp_path, "d16.geojson", geojson(nested_collections(16)))
    assert root.find("{http://www.w3.org/2000/svg}desc").text.endswith("0 features, 17 geometries, and 1 positions")
    assert (error_of(tmp_path, "d17.geojson", geojson(nested_collections(17))) ==
            "safety limit exceeded: GeoJSON GeometryCollection nesting exceeds 16")


def test_feature_limit_is_checked_before_the_walk(tmp_path):
    features = ",".join(['{"type":"Feature","geometry":null}'] * 100001)
    text = '{"type":"FeatureCollection","features":[' + features + "]}"
    assert (error_of(tmp_path, "many.geojson", text) ==
            "safety limit exceeded: GeoJSON has 100001 features; maximum is 100000")


def test_position_limit(tmp_path):
    positions = ",".join(["[1,2]"] * 500001)
    text = '{"type":"MultiPoint","coordinates":[' + positions + "]}"
    assert (error_of(tmp_path, "pos.geojson", text) ==
            "safety limit exceeded: GeoJSON contains more than 500000 coordinate positions")


def test_value_count_limit_of_the_prescan(tmp_path):
    text = "[" + ",".join(["0"] * 6000001) + "]"
    assert error_of(tmp_path, "values.geojson", text) == "safety limit exceeded: GeoJSON contains more than 6000000 JSON values"


def test_size_limits(tmp_path):
    # The driver refuses a file above the option before the reader runs.
    text = geojson(point(1, 2)) + " " * 1000
    assert (error_of(tmp_path, "big.geojson", text, max_input_bytes=1000) ==
            f"safety limit exceeded: input is {len(text)} bytes; maximum is 1000 bytes")


@pytest.mark.lq_slow
def test_reader_cap_of_32_mib(tmp_path):
    text = geojson(point(1, 2)).ljust(33554433)
    assert (error_of(tmp_path, "huge.geojson", text) ==
            "safety limit exceeded: GeoJSON input exceeds maximum bytes (33554432)")


def test_lines_and_rings_crossing_the_antimeridian_are_cut_at_the_edges(tmp_path):
    # A line from 179° to -179° and a square from 178° to -178°; two points at ±170° keep the
    # world extent. No drawn segment spans the map: the line becomes two pieces and the square
    # two closed parts, each meeting the ±180° edge.
    value = collection(
        feature({"type": "LineString", "coordinates": [[179, 0], [-179, 0]]}),
        feature({"type": "Polygon", "coordinates": [[[178, 10], [-178, 10], [-178, 20], [178, 20], [178, 10]]]}),
        feature({"type": "MultiPoint", "coordinates": [[-170, 30], [170, -30]]}))
    report, _, nodes = map_page(tmp_path, "am.geojson", geojson(value))
    assert ANTIMERIDIAN in report["warnings"]
    lines = subpaths(nodes["geojson-lines"].get("d"))
    rings = subpaths(nodes["geojson-polygons"].get("d"))
    assert len(lines) == 2 and len(rings) == 2
    assert longest_step(nodes["geojson-lines"].get("d")) < 100
    assert longest_step(nodes["geojson-polygons"].get("d")) < 100
    xs = sorted(x for ring in rings + lines for x, _ in ring)
    # The parts reach the frame's edges, where ±180° lies.
    points = marker_points(nodes["geojson-points"].get("d"))
    assert xs[0] < min(x for x, _ in points) and xs[-1] > max(x for x, _ in points)
    assert all(ring[0] == ring[-1] for ring in rings)


def test_a_ring_around_a_pole_closes_along_its_extreme_latitude(tmp_path):
    # A polar cap as world maps hold it: a ring once around the South Pole at -70° with its
    # edge at -80°. It is filled as one part, and the only segment across the map is its
    # closing edge along the bottom of the drawing.
    ring = [[lon, -70] for lon in range(-180, 181, 30)] + [[180, -80], [-180, -80], [-180, -70]]
    _, _, nodes = map_page(tmp_path, "pole.geojson", geojson({"type": "Polygon", "coordinates": [ring]}))
    node = nodes["geojson-polygons"]
    [part] = subpaths(node.get("d"))
    bottom = max(y for _, y in part)
    for a, b in zip(part, part[1:]):
        assert abs(b[0] - a[0]) < 300 or a[1] == b[1] == bottom
    assert filled_at(node, 600, (min(y for _, y in part) + bottom) / 2)
