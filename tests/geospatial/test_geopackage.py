"""GeoPackage feature layers built with Python's sqlite3: layer discovery and its order, page
numbering and titles, the per-page notices, the GeoPackageBinary and WKB checks with their
messages, the catalogue refusals, the older GP10/GP11 containers, and WAL files converted
without a trace beside the input."""

import os
import sqlite3
import struct

import pytest

from gpkg_builder import (EMPTY_POINT, GP10, GP11, GeoPackage, gpkg_blob, point_layer, wkb_line, wkb_multi,
                          wkb_point, wkb_polygon)
from map_helpers import PROJECTION, SVG, marker_points, page_warnings, subpaths
import json
import xml.etree.ElementTree as ET

from lanternquill import _native

ATTRS = "GeoPackage feature attributes and identifiers are not shown"
NULLS = "null GeoPackage geometries were omitted"
EMPTIES = "null and empty GeoPackage geometries were omitted"
ZM = "GeoPackage Z and M ordinates were read and validated where applicable, then omitted from the 2D preview"
MERC = "EPSG:3857 coordinates were inverse-projected to WGS 84 before the Web Mercator map preview"


def run(path, **options):
    out = path.parent / ("out-" + path.name)
    report = json.loads(_native._convert_json(str(path), str(out), **options))
    pages = [ET.fromstring((out / p["svg"]).read_text(encoding="utf-8")) for p in report["pages"]]
    return report, pages


def fails(path, **options):
    out = path.parent / ("out-" + path.name)
    with pytest.raises((ValueError, OSError, RuntimeError)) as info:
        _native._convert_json(str(path), str(out), **options)
    assert not out.exists() or not any(out.glob("page-*.svg"))
    return str(info.value)


def nodes_of(root):
    return {el.get("id"): el for el in root.iter(SVG + "path")}


def single_layer(tmp_path, blobs, geometry_type="GEOMETRY", srs_id=4326, name="t.gpkg", **kwargs):
    gp = GeoPackage(tmp_path / name, **kwargs)
    gp.add_layer("t", blobs, geometry_type, srs_id)
    return gp.close()


def test_three_layers_the_middle_one_null(tmp_path):
    gp = GeoPackage(tmp_path / "three.gpkg")
    gp.add_layer("a_roads", [gpkg_blob(wkb_line([(0, 0), (10, 5)]))], "LINESTRING")
    gp.add_layer("B_nulls", [None, None], "POINT")
    gp.add_layer("c_parks", [gpkg_blob(wkb_polygon([[(0, 0), (4, 0), (4, 4), (0, 0)]])), None], "POLYGON")
    gp.close()
    report, pages = run(tmp_path / "three.gpkg")
    assert [p["number"] for p in report["pages"]] == [1, 2]
    assert [p.find(SVG + "title").text for p in pages] == ["GeoPackage Feature Layer 1", "GeoPackage Feature Layer 3"]
    assert list(nodes_of(pages[0])) == ["geopackage-lines"]
    assert list(nodes_of(pages[1])) == ["geopackage-polygons"]
    first, third = page_warnings(pages[0]), page_warnings(pages[1])
    assert NULLS not in first and NULLS in third
    assert first[0] == ATTRS and "GeoPackage" + PROJECTION in first
    assert report["warnings"][-1] == "1 empty GeoPackage feature layer(s) were omitted"
    assert report["warnings"].count(ATTRS) == 1


def test_catalogue_order_ignores_letter_case(tmp_path):
    gp = GeoPackage(tmp_path / "order.gpkg")
    # Inserted in reverse, and a byte-order sort would put "Gamma" before "beta".
    for name, count in [("Gamma", 3), ("beta", 2), ("Alpha", 1)]:
        gp.add_layer(name, [gpkg_blob(wkb_point(x, 0)) for x in range(count)], "POINT")
    report, pages = run(gp.close())
    assert [p.find(SVG + "desc").text for p in pages] == [
        f"GeoPackage Feature Layer {i} map with {i} features, {i} geometries, and {i} positions" for i in (1, 2, 3)]


def test_empty_layers_only_fail(tmp_path):
    msg = fails(single_layer(tmp_path, [None, gpkg_blob(EMPTY_POINT, flags=0x11)], "POINT"))
    assert msg.endswith("GeoPackage contains no non-empty renderable vector or tile layers")


def test_attribute_table_only_is_unsupported(tmp_path):
    gp = GeoPackage(tmp_path / "attrs.gpkg")
    gp.db.execute("CREATE TABLE notes (id INTEGER PRIMARY KEY, t TEXT)")
    gp.db.execute("INSERT INTO gpkg_contents (table_name, data_type) VALUES ('notes', 'attributes')")
    msg = fails(gp.close())
    assert "GeoPackage contains no supported vector feature tables or EPSG:3857 PNG/JPEG tile layers" in msg


def test_attribute_table_beside_features_gives_the_notice(tmp_path):
    gp = GeoPackage(tmp_path / "mixed.gpkg")
    gp.add_layer("pts", [gpkg_blob(wkb_point(1, 2))], "POINT")
    gp.db.execute("CREATE TABLE notes (id INTEGER PRIMARY KEY)")
    gp.db.execute("INSERT INTO gpkg_contents (table_name, data_type) VALUES ('notes', 'attributes')")
    report, _ = run(gp.close())
    assert report["warnings"][:2] == [
        "GeoPackage non-spatial attribute and extended-content tables are not rendered", ATTRS]


@pytest.mark.parametrize("blob, message", [
    (b"GP\x00\x01\x00\x00\x00", "invalid GeoPackage: geometry BLOB has no GeoPackageBinary header"),
    (gpkg_blob(wkb_point(1, 2), magic=b"GQ"), "invalid GeoPackage: geometry BLOB has no GeoPackageBinary header"),
    (gpkg_blob(wkb_point(1, 2), version=1), "GeoPackageBinary version 1 is unsupported"),
    (gpkg_blob(wkb_point(1, 2), flags=0x41), "invalid GeoPackage: GeoPackageBinary reserved flag bits are set"),
    (gpkg_blob(wkb_point(1, 2), flags=0x21), "ExtendedGeoPackageBinary user-defined geometry types are unsupported"),
    (gpkg_blob(wkb_point(1, 2), flags=0x0B), "invalid GeoPackage: GeoPackageBinary envelope code is invalid"),
    (gpkg_blob(wkb_point(1, 2), srs_id=3857), "GeoPackageBinary SRS 3857 does not match geometry column SRS 4326"),
    (gpkg_blob(b"", flags=0x03, envelope=(1, 2, 3)), "invalid GeoPackage: truncated GeoPackageBinary envelope"),
    (gpkg_blob(wkb_point(1, 2), flags=0x03, envelope=(10, 5, 0, 1)), "GeoPackageBinary XY envelope bounds are inverted"),
    (gpkg_blob(wkb_point(1, 2), flags=0x03, envelope=(float("nan"), 5, 0, 1)),
     "GeoPackageBinary envelope contains a non-finite value"),
    (gpkg_blob(EMPTY_POINT, flags=0x13, envelope=(0, 1, 0, 1)), "empty GeoPackage geometry has a non-empty envelope"),
    (gpkg_blob(b""), "invalid GeoPackage: GeoPackageBinary geometry payload is missing"),
    (gpkg_blob(wkb_point(1, 2) + b"\x00"), "GeoPackageBinary geometry has trailing bytes"),
    (gpkg_blob(EMPTY_POINT), "GeoPackageBinary empty flag does not match the WKB geometry"),
    (gpkg_blob(wkb_point(1, 2), flags=0x11), "GeoPackageBinary empty flag does not match the WKB geometry"),
    (gpkg_blob(b"\x02" + wkb_point(1, 2)[1:]), "WKB byte-order marker must be 0 or 1"),
    (gpkg_blob(wkb_point(1, 2)[:12]), "invalid GeoPackage: truncated WKB geometry"),
    (gpkg_blob(wkb_point(1, 2, code=0x80000001)), "WKB geometry type code 2147483649 is unsupported"),
    (gpkg_blob(wkb_point(1, 2, code=8)), "WKB geometry type code 8 is unsupported"),
    (gpkg_blob(wkb_line([(0, 0)])), "WKB LineString must contain zero or at least two positions"),
    (gpkg_blob(wkb_polygon([[]])), "WKB polygon contains an empty linear ring"),
    (gpkg_blob(wkb_multi(4, [wkb_line([(0, 0), (1, 1)])])), "WKB MultiPoint contains a LineString member"),
    (gpkg_blob(wkb_point(float("inf"), 2)), "WKB XY coordinates must be finite"),
    (gpkg_blob(wkb_point(float("nan"), 2)), "WKB XY coordinates must be finite"),
    (gpkg_blob(wkb_point(1, 2, float("nan"))), "WKB Z/M ordinates must be finite"),
    (gpkg_blob(wkb_point(1, 90.5)), "outside the supported WGS 84 longitude/latitude range"),
    (gpkg_blob(wkb_line([(0, 0), (float("nan"), float("nan"))])),
     "empty-point NaN coordinates are not valid inside a line or ring"),
    (b"", "GeoPackage geometry value is not a BLOB or NULL"),
])
def test_geometry_value_refusals(tmp_path, blob, message):
    value = blob if blob != b"" else "text"
    gp = GeoPackage(tmp_path / "bad.gpkg")
    gp.add_layer("t", [value])
    assert message in fails(gp.close())


def test_counts_are_checked_against_the_bytes_left(tmp_path):
    # A LineString announcing 400000 positions in a few bytes fails before any allocation.
    line = struct.pack("<BII", 1, 2, 400000) + struct.pack("<dd", 0, 0)
    assert "WKB element count exceeds the remaining payload" in fails(single_layer(tmp_path, [gpkg_blob(line)]))
    big = struct.pack("<BII", 1, 4, 500001)
    msg = fails(single_layer(tmp_path, [gpkg_blob(big)], name="big.gpkg"))
    assert msg.endswith("GeoPackage WKB element count exceeds 500000")


def nested(depth):
    wkb = wkb_point(1, 2)
    for _ in range(depth):
        wkb = wkb_multi(7, [wkb])
    return gpkg_blob(wkb)


def test_collection_nesting_limit(tmp_path):
    report, _ = run(single_layer(tmp_path, [nested(16)], name="ok.gpkg"))
    assert len(report["pages"]) == 1
    assert fails(single_layer(tmp_path, [nested(17)], name="deep.gpkg")).endswith("GeoPackage WKB geometry nesting exceeds 16")


def test_members_empty_points_zm_and_big_endian(tmp_path):
    collection = wkb_multi(7, [EMPTY_POINT, wkb_point(5, 6)])
    blobs = [gpkg_blob(collection), gpkg_blob(wkb_point(1, 2, 3)), gpkg_blob(EMPTY_POINT, flags=0x11),
             gpkg_blob(wkb_line([(0, 0), (3, 4)], order=">"), flags=0x00), None]
    report, [page] = run(single_layer(tmp_path, blobs))
    warnings = page_warnings(page)
    assert ZM in warnings and EMPTIES in warnings and NULLS not in warnings
    assert page.find(SVG + "desc").text == "GeoPackage Feature Layer 1 map with 3 features, 4 geometries, and 4 positions"
    assert len(marker_points(nodes_of(page)["geopackage-points"].get("d"))) == 2


def test_web_mercator_layer_is_inverse_projected(tmp_path):
    merc = single_layer(tmp_path, [gpkg_blob(wkb_line([(0, 0), (1113194.9079327357, 1118889.9748579594)]),
                                                   srs_id=3857)], srs_id=3857, name="m.gpkg")
    geo = single_layer(tmp_path, [gpkg_blob(wkb_line([(0, 0), (10, 10)]))], name="g.gpkg")
    report, [page] = run(merc)
    _, [reference] = run(geo)
    assert MERC in page_warnings(page)
    assert nodes_of(page)["geopackage-lines"].get("d") == nodes_of(reference)["geopackage-lines"].get("d")
    edge = single_layer(tmp_path, [gpkg_blob(wkb_point(20037509, 0), srs_id=3857)], srs_id=3857, name="e.gpkg")
    assert "EPSG:3857 coordinate is outside the Web Mercator world bounds" in fails(edge)


MULTI_FORM = "GeoPackage geometries in the multi or single form of their layer's declared type were drawn as they are"


def test_declared_type_must_match_up_to_its_multi_form(tmp_path):
    msg = fails(single_layer(tmp_path, [gpkg_blob(wkb_line([(1, 2), (3, 4)]))], "POINT", name="l.gpkg"))
    assert msg.endswith("GeoPackage geometry does not match the declared POINT type in table 't'")
    msg = fails(single_layer(tmp_path, [gpkg_blob(wkb_multi(5, [wkb_line([(1, 2), (3, 4)])]))], "POLYGON",
                             name="ml.gpkg"))
    assert msg.endswith("GeoPackage geometry does not match the declared POLYGON type in table 't'")


@pytest.mark.parametrize("declared, blobs", [
    # As GDAL writes polygon shapefiles with multipart countries: MultiPolygons in a POLYGON layer.
    ("POLYGON", [wkb_polygon([[(0, 0), (4, 0), (4, 4), (0, 0)]]),
                 wkb_multi(6, [wkb_polygon([[(10, 0), (14, 0), (14, 4), (10, 0)]]),
                               wkb_polygon([[(20, 0), (24, 0), (24, 4), (20, 0)]])])]),
    ("MULTIPOLYGON", [wkb_polygon([[(0, 0), (4, 0), (4, 4), (0, 0)]])]),
    ("POINT", [wkb_multi(4, [wkb_point(1, 2)])]),
])
def test_the_multi_form_of_the_declared_type_is_drawn_with_a_notice(tmp_path, declared, blobs):
    report, [page] = run(single_layer(tmp_path, [gpkg_blob(b) for b in blobs], declared))
    assert MULTI_FORM in page_warnings(page)
    drawn = nodes_of(page)
    if "POLYGON" in declared:
        rings = subpaths(drawn["geopackage-polygons"].get("d"))
        assert len(rings) == (3 if len(blobs) == 2 else 1)


def test_quoted_names_and_lower_case_type(tmp_path):
    gp = GeoPackage(tmp_path / "q.gpkg")
    gp.add_layer('odd "name"', [gpkg_blob(wkb_point(1, 2))], "point", column='g "col"', declared="POINT ")
    report, [page] = run(gp.close())
    assert "geopackage-points" in nodes_of(page)


def catalogue_case(tmp_path, edit):
    gp = GeoPackage(tmp_path / "c.gpkg")
    gp.add_layer("t", [gpkg_blob(wkb_point(1, 2))], "POINT")
    edit(gp)
    return fails(gp.close())


@pytest.mark.parametrize("edit, message", [
    (lambda g: g.db.execute("UPDATE gpkg_geometry_columns SET geometry_type_name='CURVEPOLYGON'"),
     "GeoPackage geometry type 'CURVEPOLYGON' is not a supported core geometry type"),
    (lambda g: g.db.execute("DELETE FROM gpkg_geometry_columns"),
     "invalid GeoPackage: GeoPackage feature table 't' has no geometry column metadata"),
    (lambda g: g.db.execute("INSERT INTO gpkg_contents (table_name, data_type) VALUES ('ghost', 'features')"),
     "invalid GeoPackage: GeoPackage feature table 'ghost' does not exist"),
    (lambda g: (g.db.execute("INSERT INTO gpkg_contents (table_name, data_type) VALUES ('T', 'features')"),
                g.db.execute("INSERT INTO gpkg_geometry_columns VALUES ('T', 'geom', 'POINT', 4326, 0, 0)")),
     "invalid GeoPackage: GeoPackage contains duplicate feature table names"),
    (lambda g: g.db.execute("UPDATE gpkg_geometry_columns SET geometry_type_name='LINESTRING'"),
     "GeoPackage geometry column metadata does not match the declared column type for 't'"),
    (lambda g: (g.add_srs(32633, "EPSG", 32633), g.db.execute("UPDATE gpkg_geometry_columns SET srs_id=32633")),
     "GeoPackage EPSG:32633 cannot be transformed for map preview; supported CRSs are EPSG:4326, EPSG:4979 and EPSG:3857"),
    (lambda g: g.db.execute("UPDATE gpkg_geometry_columns SET srs_id=-1"),
     "GeoPackage SRS -1 is not a recognized EPSG:4326/4979/3857 coordinate reference system"),
    (lambda g: g.db.execute("UPDATE gpkg_geometry_columns SET srs_id=77"), "GeoPackage SRS 77 is not defined"),
    (lambda g: g.db.execute("UPDATE gpkg_spatial_ref_sys SET organization_coordsys_id='EPSG4326' WHERE srs_id=4326"),
     "invalid GeoPackage: SQLite read failed: column value is not INTEGER"),
    (lambda g: g.db.execute("UPDATE gpkg_spatial_ref_sys SET organization_coordsys_id=4294967296 WHERE srs_id=4326"),
     "invalid GeoPackage: SQLite read failed: integer column value is out of range"),
    (lambda g: g.db.execute("DROP TABLE gpkg_contents"), "invalid GeoPackage: SQLite read failed: table gpkg_contents is missing"),
    (lambda g: g.db.execute("PRAGMA user_version=10199"),
     "GeoPackage user_version 10199 is not a supported 1.x version (expected 10200\u201319999)"),
    (lambda g: g.db.execute("PRAGMA user_version=20000"), "GeoPackage user_version 20000 is not a supported 1.x version"),
])
def test_catalogue_refusals(tmp_path, edit, message):
    assert message in catalogue_case(tmp_path, edit)


def test_virtual_feature_table_is_refused_and_views_are_counted(tmp_path):
    gp = GeoPackage(tmp_path / "v.gpkg")
    gp.add_layer("t", [gpkg_blob(wkb_point(1, 2))], "POINT")
    gp.db.execute("CREATE VIEW t_view AS SELECT * FROM t")
    gp.db.execute("INSERT INTO gpkg_contents (table_name, data_type) VALUES ('t_view', 'features')")
    report, pages = run(gp.close())
    assert len(pages) == 1
    assert "1 GeoPackage feature view(s) were omitted; only regular feature tables are read" in report["warnings"]
    (tmp_path / "r").mkdir()
    gp = GeoPackage(tmp_path / "r" / "vt.gpkg")
    gp.db.execute("CREATE VIRTUAL TABLE vt USING rtree(id, minx, maxx)")
    gp.db.execute("INSERT INTO gpkg_contents (table_name, data_type) VALUES ('vt', 'features')")
    assert "GeoPackage feature entry 'vt' is not a regular feature table" in fails(gp.close())


@pytest.mark.parametrize("app_id, version", [(GP10, "1.0"), (GP11, "1.1")])
def test_older_containers_convert_with_a_notice(tmp_path, app_id, version):
    report, [page] = run(point_layer(tmp_path / "old.gpkg", [(1, 2)], application_id=app_id, user_version=0))
    tag = "GP10" if app_id == GP10 else "GP11"
    notice = f"GeoPackage {version} container (application ID {tag}) is read as a GeoPackage 1.2 container"
    assert report["warnings"][0] == notice and notice in page_warnings(page)


def test_header_checks(tmp_path):
    short = tmp_path / "short.gpkg"
    short.write_bytes(b"SQLite format 3\x00" + b"\x00" * 83)
    assert fails(short).endswith("invalid GeoPackage: SQLite database is shorter than its header")
    plain = tmp_path / "plain.gpkg"
    point_layer(plain, [(1, 2)], application_id=0)
    assert "SQLite header or GeoPackage application ID is missing" in fails(plain)


def test_sidecar_checks(tmp_path):
    path = point_layer(tmp_path / "s.gpkg", [(1, 2)])
    (tmp_path / "s.gpkg-shm").mkdir()
    assert fails(path).endswith("invalid GeoPackage: SQLite sidecar -shm is not a regular file")
    os.rmdir(tmp_path / "s.gpkg-shm")
    with open(tmp_path / "s.gpkg-wal", "wb") as f:
        f.truncate(134217729)
    assert "GeoPackage SQLite sidecar -wal is 134217729 bytes; maximum is 134217728" in fails(path)


def test_wal_file_leaves_the_folder_unchanged(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    path = folder / "w.gpkg"
    gp = GeoPackage(path, wal=True)
    gp.add_layer("t", [gpkg_blob(wkb_point(1, 2))], "POINT")
    gp.db.commit()
    gp.db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    # A second connection keeps the -wal file alive with the layer only in it.
    keeper = sqlite3.connect(str(path))
    keeper.execute("PRAGMA wal_autocheckpoint=0")
    gp.db.execute("PRAGMA wal_autocheckpoint=0")
    gp.db.execute("INSERT INTO t (geom) VALUES (?)", (gpkg_blob(wkb_point(3, 4)),))
    gp.db.commit()
    assert (folder / "w.gpkg-wal").exists()
    before = {p.name: (p.stat().st_size, p.stat().st_mtime_ns) for p in folder.iterdir()}
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(path), str(out)))
    after = {p.name: (p.stat().st_size, p.stat().st_mtime_ns) for p in folder.iterdir()}
    assert after == before
    page = ET.fromstring((out / report["pages"][0]["svg"]).read_text(encoding="utf-8"))
    assert len(marker_points(nodes_of(page)["geopackage-points"].get("d"))) == 2
    keeper.close()
    gp.db.close()


def test_rollback_journal_file_leaves_the_folder_unchanged(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    path = point_layer(folder / "r.gpkg", [(1, 2)])
    before = sorted(p.name for p in folder.iterdir())
    json.loads(_native._convert_json(str(path), str(tmp_path / "out")))
    assert sorted(p.name for p in folder.iterdir()) == before == ["r.gpkg"]


def test_layer_and_page_limits(tmp_path):
    gp = GeoPackage(tmp_path / "two.gpkg")
    gp.add_layer("a", [gpkg_blob(wkb_point(1, 2))], "POINT")
    gp.add_layer("b", [gpkg_blob(wkb_point(1, 2))], "POINT")
    msg = fails(gp.close(), max_pages=1)
    assert "GeoPackage contains 2 supported feature and tile layers; requested page limit is 1" in msg


def test_stored_triggers_and_writes_never_run(tmp_path):
    # A view whose body would write cannot; the authorizer and query_only refuse it.
    gp = GeoPackage(tmp_path / "trig.gpkg")
    gp.add_layer("t", [gpkg_blob(wkb_point(1, 2))], "POINT")
    gp.db.execute("CREATE TABLE log (x)")
    gp.db.execute("CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO log VALUES (1); END")
    path = gp.close()
    report, _ = run(path)
    assert sqlite3.connect(str(path)).execute("SELECT count(*) FROM log").fetchone() == (0,)


# Systems given by their WKT definition: geographic ones on any datum are drawn as they are,
# Transverse Mercator ones (national grids, UTM) are inverse-projected on their ellipsoid.
GRID_WKT = ('PROJCS["OSGB 1936 / British National Grid",GEOGCS["OSGB 1936",DATUM["OSGB_1936",'
            'SPHEROID["Airy 1830",6377563.396,299.3249646]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],'
            'PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",49],PARAMETER["central_meridian",-2],'
            'PARAMETER["scale_factor",0.9996012717],PARAMETER["false_easting",400000],'
            'PARAMETER["false_northing",-100000],UNIT["metre",1]]')
NAD27_WKT = ('GEOGCS["NAD27",DATUM["North_American_Datum_1927",SPHEROID["Clarke 1866",6378206.4,294.978698213898]],'
             'PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]]')
LAMBERT_WKT = ('PROJCS["Lambert",GEOGCS["GRS 1980",DATUM["D",SPHEROID["GRS 1980",6378137,298.257222101]],'
               'PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Lambert_Conformal_Conic_2SP"],'
               'UNIT["metre",1]]')
# The grid's true origin and its worked example, with their published longitude/latitude.
GRID_POINTS = [(400000, -100000), (651409.903, 313177.270)]
GRID_LON_LAT = [(-2, 49), (1 + 43 / 60 + 4.5177 / 3600, 52 + 39 / 60 + 27.2531 / 3600)]


def page_numbers(root):
    import re
    return [float(n) for p in root.iter(SVG + "path") for n in re.findall(r"-?\d+(?:\.\d+)?", p.get("d", ""))]


def line_package(path, points, srs):
    gp = GeoPackage(path)
    if srs is not None:
        gp.add_srs(*srs)
    gp.add_layer("roads", [gpkg_blob(wkb_line(points), srs_id=srs[0] if srs else 4326)], "LINESTRING",
                 srs_id=srs[0] if srs else 4326)
    return gp.close()


def test_grid_coordinates_are_inverse_projected_to_their_longitude_and_latitude(tmp_path):
    report, pages = run(line_package(tmp_path / "grid.gpkg", GRID_POINTS, (100000, "NONE", 100000, GRID_WKT)))
    _, twin = run(line_package(tmp_path / "wgs84.gpkg", GRID_LON_LAT, None))
    ours, theirs = page_numbers(pages[0]), page_numbers(twin[0])
    assert len(ours) == len(theirs) > 0
    assert max(abs(a - b) for a, b in zip(ours, theirs)) < 0.01
    assert ("GeoPackage SRS 100000 (OSGB 1936 / British National Grid) Transverse Mercator coordinates were "
            "inverse-projected to longitude/latitude on their own ellipsoid; no datum shift to WGS 84 was applied"
            in page_warnings(pages[0]))


def test_geographic_system_on_another_datum_draws_the_page_of_wgs84(tmp_path):
    points = [(-80.5, 35.25), (-78.0, 36.5)]
    report, pages = run(line_package(tmp_path / "nad27.gpkg", points, (4267, "EPSG", 4267, NAD27_WKT)))
    _, twin = run(line_package(tmp_path / "wgs84.gpkg", points, None))
    assert page_numbers(pages[0]) == page_numbers(twin[0])
    assert ("GeoPackage SRS 4267 (NAD27) longitude/latitude is drawn as it is; no datum shift to WGS 84 was applied"
            in page_warnings(pages[0]))


@pytest.mark.parametrize("srs, message", [
    ((32631, "EPSG", 32631, LAMBERT_WKT), "GeoPackage EPSG:32631 cannot be transformed for map preview"),
    ((900, "NONE", 900, LAMBERT_WKT), "GeoPackage SRS 900 is not a recognized EPSG:4326/4979/3857"),
    ((901, "NONE", 901, GRID_WKT.replace("UNIT[\"metre\",1]]", "UNIT[\"metre\",1]")),
     "GeoPackage SRS 901 is not a recognized"),
    ((902, "EPSG", 902, "x" * 70000), "GeoPackage EPSG:902 cannot be transformed"),
])
def test_definitions_the_map_cannot_draw_keep_the_refusals(tmp_path, srs, message):
    assert message in fails(line_package(tmp_path / "other.gpkg", GRID_POINTS, srs))


def test_grid_positions_beyond_the_world_are_refused(tmp_path):
    far = [(400000, -100000), (400000, 1e12)]
    message = fails(line_package(tmp_path / "far.gpkg", far, (100000, "NONE", 100000, GRID_WKT)))
    assert "GeoPackage geometry is outside the supported WGS 84 longitude/latitude range" in message


ALBERS_WKT = ('PROJCS["NAD83 / Conus Albers",GEOGCS["NAD83",DATUM["North_American_Datum_1983",'
              'SPHEROID["GRS 1980",6378137,298.257222101]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],'
              'PROJECTION["Albers_Conic_Equal_Area"],PARAMETER["latitude_of_center",23],'
              'PARAMETER["longitude_of_center",-96],PARAMETER["standard_parallel_1",29.5],'
              'PARAMETER["standard_parallel_2",45.5],PARAMETER["false_easting",0],PARAMETER["false_northing",0],'
              'UNIT["metre",1]]')


def test_albers_coordinates_are_inverse_projected(tmp_path):
    from geospatial.shp_helpers import albers
    lon_lat = [(-100.5, 35.25), (-90.0, 42.5)]
    grid = [albers(lon, lat, 6378137.0, 298.257222101, -96.0, 23.0, 29.5, 45.5) for lon, lat in lon_lat]
    report, pages = run(line_package(tmp_path / "albers.gpkg", grid, (100001, "NONE", 100001, ALBERS_WKT)))
    _, twin = run(line_package(tmp_path / "wgs84.gpkg", lon_lat, None))
    ours, theirs = page_numbers(pages[0]), page_numbers(twin[0])
    assert len(ours) == len(theirs) > 0
    assert max(abs(a - b) for a, b in zip(ours, theirs)) < 0.01
    assert ("GeoPackage SRS 100001 (NAD83 / Conus Albers) Albers equal-area conic coordinates were "
            "inverse-projected to longitude/latitude on their own ellipsoid" in " ".join(page_warnings(pages[0])))
