"""The Shapefile reader end to end: records to map features, notices, every record and index
message, sidecars beside the input only, ring assembly."""

import json
import os
import struct
import time

import pytest

from lanternquill import _native

from geospatial.shp_helpers import (albers, multipoint_content, point_content, poly_content, shp, square,
                                    transverse_mercator, web_mercator)
from map_helpers import page_warnings, subpaths, SVG
import xml.etree.ElementTree as ET

NO_PRJ = "Shapefile .prj file is missing; coordinates are assumed to be WGS 84 longitude/latitude"
WGS84_PRJ = ('GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137,298.257223563]],'
             'PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]]')


def run(tmp_path, shp_bytes, sidecars=None, stem="x", **options):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / (stem + ".shp")
    source.write_bytes(shp_bytes)
    for name, data in (sidecars or {}).items():
        (tmp_path / (stem + "." + name)).write_bytes(data if isinstance(data, bytes) else data.encode())
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]
    return report, pages


def fails(tmp_path, shp_bytes, sidecars=None, **options):
    out = tmp_path / "out"
    with pytest.raises((ValueError, OSError, RuntimeError)) as caught:
        run(tmp_path, shp_bytes, sidecars, **options)
    assert not out.exists() or not any(out.glob("*.svg")), "a failed conversion left a page"
    message = str(caught.value)
    for kind in ("invalid input: ", "safety limit exceeded: ", "unsupported input: "):
        if message.startswith(kind):
            return message[len(kind):]
    return message


def nodes(page):
    root = ET.fromstring(page)
    return root, {el.get("id"): el for el in root.iter(SVG + "path")}


def test_points_lines_and_polygons_are_drawn_with_the_sidecar_notices(tmp_path):
    data, index = shp(5, [poly_content([square(0, 0, 10), square(2, 2, 2, clockwise=False)]),
                          poly_content([square(20, 20, 5)])])
    report, pages = run(tmp_path, data, {"shx": index, "prj": WGS84_PRJ, "dbf": b"anything"})
    root, by_id = nodes(pages[0])
    warnings = page_warnings(root)
    assert "Shapefile DBF attribute fields are not displayed" in warnings
    assert NO_PRJ not in warnings
    polygons = [el for el in by_id.values() if el.get("fill") not in (None, "none")]
    assert polygons
    assert len(subpaths(polygons[0].get("d"))) == 3  # outer, hole, second polygon


@pytest.mark.parametrize("contents, notices", [
    ([b"\0\0\0\0", point_content(1, 2)], ["null Shapefile records were omitted"]),
    ([point_content(1, 2, 11, struct.pack("<d", 5))],
     ["Shapefile Z and measure ordinates were validated and omitted from the 2D preview"]),
])
def test_record_notices_come_in_order_before_the_projection_notice(tmp_path, contents, notices):
    shape_type = 11 if contents[-1][:4] == struct.pack("<i", 11) else 1
    data, _ = shp(shape_type, contents)
    _, pages = run(tmp_path, data)
    warnings = page_warnings(ET.fromstring(pages[0]))
    assert warnings.index(notices[0]) < warnings.index(NO_PRJ)


def test_polyline_drops_a_one_point_part(tmp_path):
    # parts [0, 3] over four points: the second part has one point
    data, _ = shp(3, [poly_content([[(0, 0), (1, 1), (2, 0)], [(3, 3)]], 3)])
    _, pages = run(tmp_path, data)
    root, by_id = nodes(pages[0])
    assert "empty or degenerate Shapefile parts were omitted" in page_warnings(root)
    lines = [el for el in by_id.values() if el.get("fill") == "none"]
    assert len(subpaths(lines[0].get("d"))) == 1


def header_with(**changes):
    data, _ = shp(1, [point_content(1, 2)])
    data = bytearray(data)
    if "code" in changes:
        data[0:4] = struct.pack(">i", changes["code"])
    if "version" in changes:
        data[28:32] = struct.pack("<i", changes["version"])
    if "type" in changes:
        data[32:36] = struct.pack("<i", changes["type"])
    if "extra" in changes:
        data += b"\0\0"
    return bytes(data)


def poly_with(p, n, indexes, points, shape_type=3, tail=b""):
    body = struct.pack("<i4d2i", shape_type, 0, 0, 0, 0, p, n) + struct.pack("<%di" % len(indexes), *indexes)
    return body + b"".join(struct.pack("<2d", *pt) for pt in points) + tail


Z_BLOCK_2 = struct.pack("<4d", 0, 0, 1, 2)
CASES = [
    (b"\0" * 50, "invalid Shapefile: file is shorter than its 100-byte header"),
    (header_with(code=9995), "invalid Shapefile: file code is not 9994"),
    (header_with(version=999), "only Shapefile version 1000 is supported"),
    (header_with(type=31), "Shapefile shape type 31 is unsupported"),
    (shp(1, [point_content(1, 2), point_content(3, 4)], numbers=[1, 3])[0],
     "invalid Shapefile: record number 3 is not the expected 2"),
    (shp(1, [point_content(1, 2) + b"\0\0"])[0], "invalid Shapefile: Point record has trailing bytes"),
    (shp(1, [point_content(float("nan"), 2)])[0], "invalid Shapefile: coordinate is not finite"),
    (shp(11, [point_content(1, 2, 11, struct.pack("<di", 0, 0))])[0],
     "invalid Shapefile: PointZ record has an invalid length"),
    (shp(11, [point_content(1, 2, 11, struct.pack("<2d", 0, float("nan")))])[0],
     "invalid Shapefile: measure ordinate is infinite"),
    (shp(3, [point_content(1, 2, 1)])[0], "invalid Shapefile: record shape type 1 differs from header type 3"),
    (shp(3, [poly_with(1, 0, [0], [])])[0],
     "invalid Shapefile: part and point counts must both be zero or both be nonzero"),
    (shp(3, [poly_with(2, 3, [0, 0], [(0, 0)] * 3)])[0],
     "invalid Shapefile: part indexes must start at zero and increase within the point array"),
    (shp(3, [poly_with(2, 3, [0, 3], [(0, 0)] * 3)])[0],
     "invalid Shapefile: part indexes must start at zero and increase within the point array"),
    (shp(3, [poly_with(2, 10, [0, 12], [(0, 0)] * 10)])[0], "Shapefile part index count 12 exceeds 10"),
    (shp(3, [poly_with(-1, 3, [], [])])[0], "invalid Shapefile: part count is negative"),
    (shp(23, [poly_with(1, 2, [0], [(0, 0), (1, 1)], 23)])[0],
     "invalid Shapefile: measure range/array is truncated"),
    (shp(3, [poly_with(1, 2, [0], [(0, 0), (1, 1)], 3, b"\0\0")])[0],
     "invalid Shapefile: PolyLine/Polygon record has trailing bytes"),
    (shp(8, [struct.pack("<i4di", 8, 0, 0, 0, 0, 600000)])[0], "Shapefile point count 600000 exceeds 500000"),
    (shp(1, [b"\x01\0"])[0], "invalid Shapefile: record content is shorter than the shape type"),
    (shp(0, [])[0], "Shapefile has no records or declared geometry type"),
    (shp(1, [])[0], "Shapefile contains no renderable geometry positions"),
]


@pytest.mark.parametrize("data, message", CASES, ids=[str(i) for i in range(len(CASES))])
def test_record_errors(tmp_path, data, message):
    assert fails(tmp_path, data) == message


def test_declared_length_must_equal_the_input(tmp_path):
    data, _ = shp(1, [point_content(1, 2)])
    assert fails(tmp_path, data + b"\0\0") == (
        "invalid Shapefile: header length is %d bytes but input has %d" % (len(data), len(data) + 2))


def test_record_beyond_the_file(tmp_path):
    data = bytearray(shp(1, [point_content(1, 2)])[0])
    data[104:108] = struct.pack(">i", 100)
    assert fails(tmp_path, bytes(data)) == "invalid Shapefile: record content exceeds the file"


def test_pointz_lengths_and_bounds(tmp_path):
    for extra in (struct.pack("<d", 1), struct.pack("<2d", 1, 2)):
        data, _ = shp(11, [point_content(180.0, -90.0, 11, extra)])
        run(tmp_path / str(len(extra)), data)
    data, _ = shp(1, [point_content(0, 90.0000001)])
    assert fails(tmp_path / "prj", data, {"prj": WGS84_PRJ}) == (
        "Shapefile coordinate is outside WGS 84 longitude/latitude bounds")


NORMALISED = ("longitudes beyond \u00b1180\u00b0 (antimeridian-unwrapped geometry, e.g. the Aleutian Islands) "
              "were normalized into WGS 84 bounds")


# A longitude one rounding step (or whole turns) past 180 degrees is brought back as GeoJSON's
# are, with the .prj or without it; the polygon stays a lon/lat map, not a planar one.
@pytest.mark.parametrize("far_x, sidecars", [
    (180.00000000000006, {"prj": WGS84_PRJ}),
    (180.00000000000006, None),
    (180.0000001, {"prj": WGS84_PRJ}),
    (540.0000001, {"prj": WGS84_PRJ}),
])
def test_longitudes_past_the_antimeridian_are_normalised(tmp_path, far_x, sidecars):
    ring = [(170, 50), (170, 60), (far_x, 60), (far_x, 50), (170, 50)]
    data, _ = shp(5, [poly_content([ring])])
    report, pages = run(tmp_path, data, sidecars)
    assert NORMALISED in report["warnings"]
    assert "planar" not in " ".join(report["warnings"])


def test_multipoint_with_no_points_is_an_empty_feature(tmp_path):
    data, _ = shp(8, [multipoint_content([]), multipoint_content([(1, 1), (2, 2)])])
    _, pages = run(tmp_path, data)
    assert "empty or degenerate Shapefile parts were omitted" in page_warnings(ET.fromstring(pages[0]))


@pytest.mark.parametrize("prj, message", [
    (WGS84_PRJ, None),
    ('GEOGCS["Custom",DATUM["X"],UNIT["Degree",0.0174],AUTHORITY["EPSG","4326"]]', None),
    ('GEOGCS["Custom",DATUM["X"],UNIT["Degree",0.0174]]', "refused"),
    ('PROJCS["WGS 84 / Pseudo-Mercator",GEOGCS["WGS 84",UNIT["degree",0.01]]]', "refused"),
    ('GEOGCS["WGS 84",UNIT["grad",0.0157]]', "refused"),
    (b"\xff\xfe", "Shapefile .prj is not UTF-8/ASCII WKT"),
])
def test_projection_sidecar(tmp_path, prj, message):
    data, _ = shp(1, [point_content(1, 2)])
    if message is None:
        run(tmp_path, data, {"prj": prj})
        return
    expected = message if message != "refused" else (
        "Shapefile projection is not a recognized degree-based WGS 84 geographic CRS; "
        "reproject to longitude/latitude first")
    assert fails(tmp_path, data, {"prj": prj}) == expected


def test_sidecar_letter_case_forms(tmp_path):
    data, _ = shp(1, [point_content(1, 2)])
    bad_prj = 'PROJCS["x"]'
    # x.PRJ is found (and refused), x.pRj is not looked at
    assert "not a recognized" in fails(tmp_path / "upper", data, {"PRJ": bad_prj})
    _, pages = run(tmp_path / "odd", data, {"pRj": bad_prj})
    assert NO_PRJ in page_warnings(ET.fromstring(pages[0]))


@pytest.mark.parametrize("make, message", [
    (lambda folder: (folder / "x.dbf").mkdir(), "invalid input: Shapefile sidecar x.dbf is not a regular file"),
    (lambda folder: os.symlink(folder / "x.dbf", folder / "x.dbf"),
     "I/O error: Shapefile sidecar x.dbf cannot be read: its symbolic links form a loop"),
], ids=["directory", "symlink-loop"])
def test_a_refused_sidecar_is_named_by_its_file_name_only(tmp_path, make, message):
    data, _ = shp(1, [point_content(1, 2)])
    folder = tmp_path / "maps"
    folder.mkdir()
    make(folder)
    with pytest.raises((ValueError, OSError)) as caught:
        run(folder, data)
    assert str(caught.value) == message


def test_a_sidecar_link_out_of_the_folder_is_not_followed(tmp_path):
    outside = tmp_path / "outside.prj"
    outside.write_text('PROJCS["x"]')
    folder = tmp_path / "maps"
    folder.mkdir()
    os.symlink(outside, folder / "x.prj")
    data, _ = shp(1, [point_content(1, 2)])
    _, pages = run(folder, data)
    assert NO_PRJ in page_warnings(ET.fromstring(pages[0]))


def test_shx_index_checks(tmp_path):
    data, index = shp(1, [point_content(1, 2), point_content(3, 4)])
    run(tmp_path / "good", data, {"shx": index})
    moved = bytearray(index)
    moved[108:112] = struct.pack(">i", struct.unpack(">i", moved[108:112])[0] + 1)
    assert fails(tmp_path / "moved", data, {"shx": bytes(moved)}) == (
        "invalid Shapefile: SHX entry does not match its SHP record")
    short = index[:-8]
    short = short[:24] + struct.pack(">i", len(short) // 2) + short[28:]
    assert fails(tmp_path / "short", data, {"shx": short}) == (
        "invalid Shapefile: SHX entry count differs from SHP record count")
    assert fails(tmp_path / "bad", data, {"shx": b"\0" * 100}) == "invalid Shapefile: SHX index header is malformed"


def test_ring_assembly(tmp_path):
    cases = [
        ([square(0, 0, 10), square(2, 2, 2, False)], "Polygon", [5, 5]),
        ([square(0, 0, 1), square(5, 5, 1)], "MultiPolygon", None),
        ([square(0, 0, 2, False)], "orphan", None),
    ]
    for i, (parts, kind, _) in enumerate(cases):
        data, _ = shp(5, [poly_content(parts)])
        _, pages = run(tmp_path / str(i), data)
        warnings = page_warnings(ET.fromstring(pages[0]))
        if kind == "orphan":
            assert ("Shapefile polygon rings without a containing outer ring were rendered as separate polygons"
                    in warnings)


def test_the_smaller_containing_outer_ring_takes_the_hole(tmp_path):
    # big square, small square inside it, hole inside the small one: the page draws the
    # same picture either way, so check through the even-odd fill: the hole stays a hole
    # only in its own polygon's subpaths, which the renderer keeps in order.
    parts = [square(0, 0, 20), square(5, 5, 10), square(8, 8, 2, False)]
    data, _ = shp(5, [poly_content(parts)])
    _, pages = run(tmp_path, data)
    root, by_id = nodes(pages[0])
    polygon = [el for el in by_id.values() if el.get("fill") not in (None, "none")][0]
    rings = subpaths(polygon.get("d"))
    assert len(rings) == 3
    # order: big outer, small outer, hole (the hole follows the small square)
    assert max(p[0] for p in rings[1]) - min(p[0] for p in rings[1]) > max(p[0] for p in rings[2]) - min(p[0] for p in rings[2])


def test_open_and_degenerate_rings(tmp_path):
    open_triangle = [(0, 0), (0, 1), (1, 0)]
    closed_triangle = [(0, 0), (0, 1), (0, 0)]
    line = [(0, 0), (1, 1), (2, 2), (0, 0)]
    data, _ = shp(5, [poly_content([open_triangle]), poly_content([closed_triangle, line]), poly_content([square(5, 5, 1)])])
    _, pages = run(tmp_path, data)
    warnings = page_warnings(ET.fromstring(pages[0]))
    assert "open Shapefile polygon rings were closed for preview" in warnings
    assert "empty or degenerate Shapefile parts were omitted" in warnings


def test_a_large_outer_ring_with_many_holes_finishes_quickly(tmp_path):
    # 400000 points on a circle-ish clockwise outline, six (and sixty) small holes inside
    import math
    n = 399999
    outer = [(10 * math.cos(-2 * math.pi * k / n), 10 * math.sin(-2 * math.pi * k / n)) for k in range(n)]
    outer.append(outer[0])
    holes = [square(-3 + i * 0.1, -3 + (i % 10) * 0.5, 0.05, False) for i in range(60)]
    data, _ = shp(5, [poly_content([outer] + holes)])
    started = time.monotonic()
    _, pages = run(tmp_path, data)
    assert time.monotonic() - started < 30  # a bound on a hang, not a speed test
    polygon = [el for el in nodes(pages[0])[1].values() if el.get("fill") not in (None, "none")][0]
    assert len(subpaths(polygon.get("d"))) == 61
    warnings = page_warnings(ET.fromstring(pages[0]))
    assert not any("without a containing outer ring" in w for w in warnings)


# One polygon near New York stored in seven systems, as GDAL writes their .prj files.
WGS84_SPHEROID = 'SPHEROID["WGS_1984",6378137.0,298.257223563]'
GRS80_SPHEROID = 'SPHEROID["GRS_1980",6378137.0,298.257222101]'
CLARKE_SPHEROID = 'SPHEROID["Clarke_1866",6378206.4,294.9786982]'
UTM18 = ('PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",500000.0],PARAMETER["False_Northing",0.0],'
         'PARAMETER["Central_Meridian",-75.0],PARAMETER["Scale_Factor",0.9996],PARAMETER["Latitude_Of_Origin",0.0],'
         'UNIT["Meter",1.0]]')
CRS_PRJ = {
    4326: None,
    4267: 'GEOGCS["GCS_North_American_1927",DATUM["D_North_American_1927",%s],PRIMEM["Greenwich",0.0],'
          'UNIT["Degree",0.0174532925199433]]' % CLARKE_SPHEROID,
    4269: 'GEOGCS["GCS_North_American_1983",DATUM["D_North_American_1983",%s],PRIMEM["Greenwich",0.0],'
          'UNIT["Degree",0.0174532925199433]]' % GRS80_SPHEROID,
    32618: 'PROJCS["WGS_1984_UTM_Zone_18N",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",%s],PRIMEM["Greenwich",0.0],'
           'UNIT["Degree",0.0174532925199433]],%s' % (WGS84_SPHEROID, UTM18),
    26918: 'PROJCS["NAD_1983_UTM_Zone_18N",GEOGCS["GCS_North_American_1983",DATUM["D_North_American_1983",%s],'
           'PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],%s' % (GRS80_SPHEROID, UTM18),
    3857: 'PROJCS["WGS_1984_Web_Mercator_Auxiliary_Sphere",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",%s],'
          'PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Mercator_Auxiliary_Sphere"],'
          'PARAMETER["False_Easting",0.0],PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",0.0],'
          'PARAMETER["Standard_Parallel_1",0.0],PARAMETER["Auxiliary_Sphere_Type",0.0],UNIT["Meter",1.0]]'
          % WGS84_SPHEROID,
    5070: 'PROJCS["NAD_1983_Contiguous_USA_Albers",GEOGCS["GCS_North_American_1983",DATUM["D_North_American_1983",'
          '%s],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Albers"],'
          'PARAMETER["False_Easting",0.0],PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",-96.0],'
          'PARAMETER["Standard_Parallel_1",29.5],PARAMETER["Standard_Parallel_2",45.5],'
          'PARAMETER["Latitude_Of_Origin",23.0],UNIT["Meter",1.0]]' % GRS80_SPHEROID,
    # the same two in WKT 2, as newer writers give them
    103857: 'PROJCRS["WGS 84 / Pseudo-Mercator",BASEGEOGCRS["WGS 84",DATUM["World Geodetic System 1984",'
            'ELLIPSOID["WGS 84",6378137,298.257223563,LENGTHUNIT["metre",1]]],'
            'PRIMEM["Greenwich",0,ANGLEUNIT["degree",0.0174532925199433]]],'
            'CONVERSION["Popular Visualisation Pseudo-Mercator",METHOD["Popular Visualisation Pseudo Mercator"],'
            'PARAMETER["Latitude of natural origin",0,ANGLEUNIT["degree",0.0174532925199433]],'
            'PARAMETER["Longitude of natural origin",0,ANGLEUNIT["degree",0.0174532925199433]],'
            'PARAMETER["False easting",0,LENGTHUNIT["metre",1]],PARAMETER["False northing",0,LENGTHUNIT["metre",1]]],'
            'CS[Cartesian,2],AXIS["easting (X)",east],AXIS["northing (Y)",north],LENGTHUNIT["metre",1]]',
    105070: 'PROJCRS["NAD83 / Conus Albers",BASEGEOGCRS["NAD83",DATUM["North American Datum 1983",'
            'ELLIPSOID["GRS 1980",6378137,298.257222101,LENGTHUNIT["metre",1]]],'
            'PRIMEM["Greenwich",0,ANGLEUNIT["degree",0.0174532925199433]]],'
            'CONVERSION["Conus Albers",METHOD["Albers Equal Area"],'
            'PARAMETER["Latitude of false origin",23,ANGLEUNIT["degree",0.0174532925199433]],'
            'PARAMETER["Longitude of false origin",-96,ANGLEUNIT["degree",0.0174532925199433]],'
            'PARAMETER["Latitude of 1st standard parallel",29.5,ANGLEUNIT["degree",0.0174532925199433]],'
            'PARAMETER["Latitude of 2nd standard parallel",45.5,ANGLEUNIT["degree",0.0174532925199433]],'
            'PARAMETER["Easting at false origin",0,LENGTHUNIT["metre",1]],'
            'PARAMETER["Northing at false origin",0,LENGTHUNIT["metre",1]]],'
            'CS[Cartesian,2],AXIS["easting (X)",east],AXIS["northing (Y)",north],LENGTHUNIT["metre",1]]',
}
TRACT = [(-74.3, 40.5), (-74.3, 40.9), (-73.7, 40.9), (-73.7, 40.5), (-74.3, 40.5)]


def page_points(page):
    _, found = nodes(page)
    return [p for ring in subpaths(found["shapefile-polygons"].get("d")) for p in ring]


@pytest.mark.parametrize("epsg", [4326, 4267, 4269, 32618, 26918, 3857, 5070, 103857, 105070])
def test_a_polygon_in_any_supported_crs_gives_the_page_of_its_longitude_latitude(tmp_path, epsg):
    prj = CRS_PRJ[epsg]
    ring = TRACT
    if epsg in (32618, 26918):
        a, inv_f = (6378137.0, 298.257223563) if epsg == 32618 else (6378137.0, 298.257222101)
        ring = [transverse_mercator(lon, lat, a, inv_f, -75.0) for lon, lat in TRACT]
    if epsg % 100000 == 3857:
        ring = [web_mercator(lon, lat) for lon, lat in TRACT]
    if epsg % 100000 == 5070:
        ring = [albers(lon, lat, 6378137.0, 298.257222101, -96.0, 23.0, 29.5, 45.5) for lon, lat in TRACT]
    data, _ = shp(5, [poly_content([ring])])
    _, twin = run(tmp_path / "wgs84", shp(5, [poly_content([TRACT])])[0], {"prj": WGS84_PRJ})
    report, pages = run(tmp_path / str(epsg), data, {"prj": prj or WGS84_PRJ})
    ours, theirs = page_points(pages[0]), page_points(twin[0])
    assert len(ours) == len(theirs)
    assert max(max(abs(a[0] - b[0]), abs(a[1] - b[1])) for a, b in zip(ours, theirs)) < 1
    if prj is not None:
        name = prj.split('"')[1]
        assert any(("Shapefile CRS '%s'" % name) in w for w in report["warnings"])
    method = {3857: "Web Mercator", 5070: "Albers equal-area conic"}.get(epsg % 100000)
    if method:
        assert any(("Shapefile CRS '%s' %s coordinates were inverse-projected" % (name, method)) in w
                   for w in report["warnings"])


def test_a_projection_other_than_transverse_mercator_is_refused_by_its_method(tmp_path):
    prj = CRS_PRJ[32618].replace("Transverse_Mercator", "Lambert_Conformal_Conic")
    data, _ = shp(5, [poly_content([TRACT])])
    assert fails(tmp_path, data, {"prj": prj}) == (
        "Shapefile projection method 'Lambert_Conformal_Conic' cannot be converted for map preview; "
        "reproject to longitude/latitude first")


def ordinate_block(values):
    return struct.pack("<2d", min(values), max(values)) + struct.pack("<%dd" % len(values), *values)


ZM = "Shapefile Z and measure ordinates were validated and omitted from the 2D preview"


@pytest.mark.parametrize("tail, message", [
    (ordinate_block([5, 6]) + ordinate_block([1, 2]), None),
    (ordinate_block([5, 6]) + ordinate_block([1, 2]) + b"\0" * 8, "PolyLine/Polygon record has trailing bytes"),
    (ordinate_block([5, 6]) + ordinate_block([1, 2])[:24], "PolyLine/Polygon record has trailing bytes"),
    (ordinate_block([5, 6]) + ordinate_block([1, float("inf")]), "measure ordinate is infinite"),
])
def test_a_polylinem_record_with_z_and_m_blocks_is_read(tmp_path, tail, message):
    # Shape type 23 holding two whole ordinate blocks after its points, as some writers give
    # PolyLineM records that carry both Z and M.
    data, index = shp(23, [poly_content([[(1, 2), (3, 4)]], shape_type=23, zm=tail)])
    if message is not None:
        assert fails(tmp_path, data, {"shx": index}) == "invalid Shapefile: " + message
        return
    report, pages = run(tmp_path, data, {"shx": index})
    _, found = nodes(pages[0])
    assert len(subpaths(found["shapefile-lines"].get("d"))[0]) == 2
    assert ZM in report["warnings"]


PLANAR = "Shapefile coordinates lie outside longitude/latitude bounds and were drawn as planar units without a CRS, y pointing up"


def test_metres_without_a_prj_are_drawn_as_planar_units(tmp_path):
    # A national-grid square in metres and no .prj: drawn in a planar frame, north up.
    ring = [(500000, 6000000), (500000, 6001000), (501000, 6001000), (501000, 6000000), (500000, 6000000)]
    data, index = shp(5, [poly_content([ring]), poly_content([[(x + 2000, y) for x, y in ring]])])
    report, pages = run(tmp_path, data, {"shx": index})
    assert PLANAR in report["warnings"]
    assert "Shapefile .prj file is missing; coordinates are drawn as planar units" in report["warnings"]
    _, found = nodes(pages[0])
    rings = subpaths(found["shapefile-polygons"].get("d"))
    # Two squares, equal in size, side by side along x, square on the page (no Mercator stretch).
    widths = [max(x for x, _ in r) - min(x for x, _ in r) for r in rings]
    heights = [max(y for _, y in r) - min(y for _, y in r) for r in rings]
    assert len(rings) == 2 and abs(widths[0] - heights[0]) < 0.01 and abs(widths[0] - widths[1]) < 0.01
    assert min(x for x, _ in rings[1]) > max(x for x, _ in rings[0])
    # The same square with a WGS 84 .prj stays refused.
    assert fails(tmp_path / "prj", data, {"prj": WGS84_PRJ}) == (
        "Shapefile coordinate is outside WGS 84 longitude/latitude bounds")


# A position outside WGS 84 is refused in the words of the format read, whatever the map
# walk that found it was first written for.
@pytest.mark.parametrize("epsg, x, y", [(103857, 1e300, -1e300), (103857, -1e300, 1e300), (4326, 2e6, 0)])
def test_positions_outside_wgs84_are_refused_as_shapefile(tmp_path, epsg, x, y):
    data, _ = shp(1, [point_content(x, y)])
    sidecars = {"prj": CRS_PRJ[epsg] or WGS84_PRJ}
    message = fails(tmp_path, data, sidecars)
    assert message.startswith("Shapefile ") and "GeoJSON" not in message
    assert "outside WGS 84" in message
