"""WKT and EWKT geometry texts: the grammar, the SRID prefix, dimension tags, EMPTY members,
the notices, every message with its byte offset, the limits, and the same geometry as from
GeoJSON and TopoJSON."""

import json

import pytest

from map_helpers import PROJECTION, error_of, map_page, marker_points, subpaths

NO_SRID = "WKT has no SRID; x/y are assumed to be WGS 84 longitude/latitude for map preview"
ZM = "WKT Z/M ordinates were validated and omitted from the 2D map preview"
EMPTY = "empty WKT geometry members were omitted"


def page(tmp_path, text, name="g.wkt"):
    return map_page(tmp_path, name, text)


def test_point_page_and_notices(tmp_path):
    report, root, nodes = page(tmp_path, "POINT(30 10)")
    assert root.find("{http://www.w3.org/2000/svg}title").text == "WKT Geometry Map Preview"
    assert root.find("{http://www.w3.org/2000/svg}desc").text == (
        "WKT Geometry Map Preview map with 1 features, 1 geometries, and 1 positions")
    assert list(nodes) == ["wkt-points"]
    assert report["warnings"] == [NO_SRID, "WKT" + PROJECTION]


@pytest.mark.parametrize("text", ["SRID=4326;POINT(30 10)", "srid = 4326 ; point (30 10)", "\ufeff\n\n SRID=+4326;POINT(30 10)"])
def test_srid_4326_is_accepted_silently(tmp_path, text):
    report, _, nodes = page(tmp_path, text)
    assert report["warnings"] == ["WKT" + PROJECTION]
    assert nodes["wkt-points"].get("d") == page(tmp_path, "POINT(30 10)", "ref.wkt")[2]["wkt-points"].get("d")


@pytest.mark.parametrize("text, warnings", [
    ("POINT Z (1 2 3)", [NO_SRID, ZM]),
    ("POINT ZM (1 2 3 4)", [NO_SRID, ZM]),
    ("POINT M(1 2 3)", [NO_SRID, ZM]),
    ("MULTIPOINT (1 2, (3 4), EMPTY)", [NO_SRID, EMPTY]),
    ("GEOMETRYCOLLECTION (POINT EMPTY, POINT (1 2))", [NO_SRID, EMPTY]),
    ("GEOMETRYCOLLECTION Z (POINT (1 2 3))", [NO_SRID, ZM]),
])
def test_dimension_and_empty_notices(tmp_path, text, warnings):
    report, _, _ = page(tmp_path, text)
    assert report["warnings"] == warnings + ["WKT" + PROJECTION]


def test_multipoint_forms_mix(tmp_path):
    _, _, nodes = page(tmp_path, "MULTIPOINT (1 2, (3 4), EMPTY)")
    assert len(marker_points(nodes["wkt-points"].get("d"))) == 2


def test_open_polygon_ring_is_accepted_and_closed_by_the_map(tmp_path):
    report, _, nodes = page(tmp_path, "POLYGON ((0 0, 1 0, 1 1))")
    [ring] = subpaths(nodes["wkt-polygons"].get("d"))
    assert len(ring) == 4 and ring[0] == ring[-1]
    assert "open GeoJSON polygon rings were closed for preview" in report["warnings"]


def offset_error(at, detail):
    return f"invalid input: invalid WKT at byte {at}: {detail}"


@pytest.mark.parametrize("text, message", [
    ("SRID=3857;POINT(0 0)", "unsupported input: WKT SRID 3857 cannot be projected without a coordinate transformation"),
    ("SRID=-1;POINT(0 0)", offset_error(7, "EWKT SRID must be an unsigned integer")),
    ("SRID=4294967296;POINT(0 0)", offset_error(15, "EWKT SRID must be an unsigned integer")),
    ("SRIDX=4326;POINT(0 0)", offset_error(0, "expected 'SRID'")),
    ("SRID 4326;POINT(0 0)", offset_error(5, "expected '='")),
    ("SRID=4326 POINT(0 0)", offset_error(10, "expected ';'")),
    ("POINT (1 2 3)", offset_error(11, "expected ')'")),
    ("POINT Z (1 2)", offset_error(12, "expected a WKT coordinate or identifier")),
    ("POINTZ (1 2 3)", "unsupported input: WKT geometry type 'POINTZ' is outside the supported linear simple-feature subset"),
    ("CIRCULARSTRING (0 0, 1 1, 2 0)", "unsupported input: WKT geometry type 'CIRCULARSTRING' is outside the supported linear simple-feature subset"),
    ("CIRCULARSTRING EMPTY", "invalid input: WKT input contains no non-empty geometry"),
    ("POINT EMPTY x", "invalid input: WKT input contains no non-empty geometry"),
    ("LINESTRING (1 2)", offset_error(16, "a non-empty WKT LineString requires at least two positions")),
    ("MULTILINESTRING ((1 2))", offset_error(22, "a non-empty WKT LineString requires at least two positions")),
    ("POLYGON ((0 0, 1 0))", offset_error(19, "a non-empty WKT polygon ring requires at least three positions")),
    ("POINT (1 2) x", offset_error(12, "trailing data after the WKT geometry")),
    ("POINT (inf 0)", offset_error(10, "WKT coordinate ordinate is not finite")),
    ("POINT (1e400 0)", offset_error(12, "WKT coordinate ordinate is not finite")),
    ("POINT (0x10 0)", offset_error(11, "WKT coordinate ordinate is not numeric")),
    ("POINT ()", offset_error(7, "expected a WKT coordinate or identifier")),
    ("GEOMETRYCOLLECTION ()", offset_error(20, "expected a WKT geometry keyword")),
    ("POINT 1 2", offset_error(6, "expected '('")),
    ("(1 2)", offset_error(0, "expected a WKT geometry keyword")),
    ("\ufeffPOINT (1 2) x", offset_error(15, "trailing data after the WKT geometry")),
    (b"POINT (1 \xff)", "invalid input: WKT input is not UTF-8: 1 byte at offset 9 forms no character"),
    ("POINT (190 0)", None),
    ("POINT (541 0)", None),
    ("POINT (1e7 0)", "invalid input: WKT longitude/latitude is outside WGS 84 bounds"),
])
def test_errors(tmp_path, text, message):
    if message is None:
        page(tmp_path, text)
        return
    assert error_of(tmp_path, "e.wkt", text) == message


def nested(levels):
    text = "POINT (1 2)"
    for _ in range(levels):
        text = f"GEOMETRYCOLLECTION ({text})"
    return text


def test_collection_nesting(tmp_path):
    page(tmp_path, nested(16))
    assert error_of(tmp_path, "d.wkt", nested(17)) == "safety limit exceeded: WKT GeometryCollection nesting exceeds 16"


def test_position_limit(tmp_path):
    page(tmp_path, "MULTIPOINT (" + ", ".join(["1 2"] * 500000) + ")", "ok.wkt")
    assert (error_of(tmp_path, "over.wkt", "MULTIPOINT (" + ", ".join(["1 2"] * 500001) + ")") ==
            "safety limit exceeded: WKT exceeds 500000 coordinate positions")


def test_geometry_limit(tmp_path):
    text = "GEOMETRYCOLLECTION (" + ", ".join(["POINT EMPTY"] * 200000) + ")"
    assert error_of(tmp_path, "g.wkt", text) == "safety limit exceeded: WKT contains more than 200000 geometries"


# One map written four ways: a polygon with a hole, a line and a point.
POLYGON = [[[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]], [[2, 2], [2, 4], [4, 4], [2, 2]]]
LINE = [[-5, -5], [0, 3], [12, 12]]
POINT = [7, 3]


def same_map_texts():
    geojson = json.dumps({"type": "GeometryCollection", "geometries": [
        {"type": "Polygon", "coordinates": POLYGON}, {"type": "LineString", "coordinates": LINE},
        {"type": "Point", "coordinates": POINT}]})
    ring = lambda r: "(" + ", ".join(f"{x} {y}" for x, y in r) + ")"
    wkt = (f"GEOMETRYCOLLECTION (POLYGON ({ring(POLYGON[0])}, {ring(POLYGON[1])}), "
           f"LINESTRING {ring(LINE)}, POINT ({POINT[0]} {POINT[1]}))")
    # Arcs: the outer ring, the hole, the line; quantized with scale 0.5 and translate -5.
    arcs = [POLYGON[0], POLYGON[1], LINE]
    plain = json.dumps({"type": "Topology", "arcs": arcs, "objects": {"m": {"type": "GeometryCollection", "geometries": [
        {"type": "Polygon", "arcs": [[0], [1]]}, {"type": "LineString", "arcs": [2]},
        {"type": "Point", "coordinates": POINT}]}}})

    def quantize(arc):
        out, px, py = [], 0, 0
        for x, y in arc:
            qx, qy = int((x + 5) / 0.5), int((y + 5) / 0.5)
            out.append([qx - px, qy - py])
            px, py = qx, qy
        return out
    quantized = json.dumps({"type": "Topology", "transform": {"scale": [0.5, 0.5], "translate": [-5, -5]},
                            "arcs": [quantize(a) for a in arcs],
                            "objects": {"m": {"type": "GeometryCollection", "geometries": [
                                {"type": "Polygon", "arcs": [[0], [1]]}, {"type": "LineString", "arcs": [2]},
                                {"type": "Point", "coordinates": [(POINT[0] + 5) / 0.5, (POINT[1] + 5) / 0.5]}]}}})
    return {"map.geojson": geojson, "map.wkt": wkt, "plain.json": plain, "quantized.json": quantized}


def test_same_geometry_from_geojson_topojson_and_wkt(tmp_path):
    drawn = {}
    for name, text in same_map_texts().items():
        _, _, nodes = map_page(tmp_path, name, text)
        drawn[name] = [(key.split("-", 1)[1], el.get("d")) for key, el in nodes.items()]
    reference = drawn.pop("map.geojson")
    assert [kind for kind, _ in reference] == ["polygons", "lines", "points"]
    for name, paths in drawn.items():
        assert paths == reference, name
