"""The GML reader end to end: geometries anywhere in a document become features, the srsName
axis-order rule, dimensions, the three position element kinds, notices, messages and limits."""

import itertools

import pytest

from geospatial.xml_map_helpers import geojson_paths, paths_of
from map_helpers import PROJECTION, error_of, map_page

GML = "http://www.opengis.net/gml"
GML32 = "http://www.opengis.net/gml/3.2"
ALWAYS = "GML geometry is projected with Web Mercator; coordinates outside WGS 84 are rejected and no reprojection is attempted"
NO_SRS = "GML has no recognized srsName; coordinates are assumed to use CRS84 longitude/latitude"
EXTRA = "GML third and higher coordinate ordinates were validated and omitted"
PROPERTIES = "GML feature properties and identifiers are not displayed"
XLINK = "GML XLink and other linked resources are not fetched"
UNSUPPORTED = "GML curved, surface, solid, or other unsupported geometry members were omitted"
EXTENSION = "GML application-schema extension elements without supported geometry were omitted"
NOTHING = "invalid input: GML document contains no supported linear geometry"


def doc(body, ns=GML):
    return f'<?xml version="1.0"?>\n<gml:MultiGeometry xmlns:gml="{ns}" xmlns:xlink="http://www.w3.org/1999/xlink">{body}</gml:MultiGeometry>'


def point(pos, attrs=""):
    return f'<gml:Point xmlns:gml="{GML}"{attrs}><gml:pos>{pos}</gml:pos></gml:Point>'


_names = itertools.count()


def page(tmp_path, text):
    report, root, nodes = map_page(tmp_path, "m%d.gml" % next(_names), text)
    return report, paths_of(nodes, "gml")


def test_bare_point_without_srs_name(tmp_path):
    report, paths = page(tmp_path, point("1 2"))
    assert paths == geojson_paths(tmp_path, {"type": "Point", "coordinates": [1, 2]})
    assert report["warnings"] == [ALWAYS, NO_SRS, "GML" + PROJECTION]
    assert report["source_format"] == "gml"


@pytest.mark.parametrize("srs, expected", [
    ("EPSG:4326", [2, 1]),
    ("  epsg:4326\n", [2, 1]),
    ("urn:ogc:def:crs:OGC:1.3:CRS84", [1, 2]),
    ("http://www.opengis.net/def/crs/OGC/1.3/CRS84", [1, 2]),
    ("CRS:84", [1, 2]),
    ("urn:ogc:def:crs:EPSG::4326", [2, 1]),
    ("http://www.opengis.net/def/crs/EPSG/0/4326", [2, 1]),
    ("http://www.opengis.net/gml/srs/epsg.xml#4326", [2, 1]),
])
def test_axis_order_follows_the_srs_name(tmp_path, srs, expected):
    report, paths = page(tmp_path, point("1 2", f' srsName="{srs}"'))
    assert paths == geojson_paths(tmp_path, {"type": "Point", "coordinates": expected})
    assert report["warnings"] == [ALWAYS, "GML" + PROJECTION]


def test_epsg_4979_reads_three_ordinates_latitude_first(tmp_path):
    report, paths = page(tmp_path, point("1 2 300", ' srsName="urn:ogc:def:crs:EPSG::4979"'))
    assert paths == geojson_paths(tmp_path, {"type": "Point", "coordinates": [2, 1]})
    assert report["warnings"] == [ALWAYS, EXTRA, "GML" + PROJECTION]


def test_srs_name_is_inherited_and_overridden(tmp_path):
    text = doc('<gml:pointMember srsName="EPSG:4326"><gml:Point><gml:pos>10 20</gml:pos></gml:Point></gml:pointMember>'
               '<gml:pointMember><gml:Point srsName="CRS:84"><gml:pos>10 20</gml:pos></gml:Point></gml:pointMember>')
    _, paths = page(tmp_path, text.replace("<gml:MultiGeometry ", '<gml:MultiGeometry srsName="EPSG:4326" '))
    assert paths == geojson_paths(tmp_path, {"type": "MultiPoint", "coordinates": [[20, 10], [10, 20]]})


@pytest.mark.parametrize("srs", ["EPSG:3857", "", "4326", "EPSG:2154", "EPSG:25827", "EPSG:32661",
                                 "urn:ogc:def:crs:EPSG::3857", "EPSG:x4258"])
def test_other_reference_systems_are_refused(tmp_path, srs):
    assert error_of(tmp_path, "m.gml", point("1 2", f' srsName="{srs}"')) == (
        f"unsupported input: GML CRS '{srs}' cannot be projected without a coordinate transformation")


@pytest.mark.parametrize("dimension, message", [
    ("-3", "invalid input: GML srsDimension must be a positive integer"),
    (" 3", "invalid input: GML srsDimension must be a positive integer"),
    ("", "invalid input: GML srsDimension must be a positive integer"),
    ("+", "invalid input: GML srsDimension must be a positive integer"),
    ("99999999999999999999", "invalid input: GML srsDimension must be a positive integer"),
    ("0", "unsupported input: GML coordinate dimension 0 is unsupported"),
    ("5", "unsupported input: GML coordinate dimension 5 is unsupported"),
])
def test_srs_dimension_syntax(tmp_path, dimension, message):
    assert error_of(tmp_path, "m.gml", point("1 2", f' srsDimension="{dimension}"')) == message


def test_pos_list_of_triples_keeps_two_ordinates(tmp_path):
    text = f'<gml:LineString xmlns:gml="{GML}"><gml:posList srsDimension="+3">1 2 3 4 5 6</gml:posList></gml:LineString>'
    report, paths = page(tmp_path, text)
    assert paths == geojson_paths(tmp_path, {"type": "LineString", "coordinates": [[1, 2], [4, 5]]})
    assert report["warnings"] == [ALWAYS, NO_SRS, EXTRA, "GML" + PROJECTION]


@pytest.mark.parametrize("body, message", [
    ('<gml:posList srsDimension="3">1 2 3 4 5</gml:posList>',
     "GML posList ordinate count is not divisible by srsDimension 3"),
    ('<gml:posList count="3">1 2 3 4</gml:posList>', "GML posList count does not match its coordinate data"),
    ('<gml:posList count="two">1 2 3 4</gml:posList>', "GML posList count must be an integer"),
    ('<gml:posList>1 2 x 4</gml:posList>', "GML coordinate ordinate is not numeric"),
    ('<gml:posList>1 2 nan 4</gml:posList>', "GML coordinate ordinate is not finite"),
    ('<gml:posList>1 2 3 1e400</gml:posList>', "GML coordinate ordinate is not finite"),
    ('<gml:posList>1 2</gml:posList>', "GML line geometry must contain at least two positions"),
    ('<gml:coordinates cs=";">1;2 3;4</gml:coordinates>',
     "GML coordinates with custom decimal/tuple/list separators are unsupported"),
    ('<gml:coordinates decimal=",">1,2 3,4</gml:coordinates>',
     "GML coordinates with custom decimal/tuple/list separators are unsupported"),
    ('<gml:coordinates>1,2,3 4,5</gml:coordinates>', "GML coordinates tuple has more than srsDimension 2 ordinates"),
    ('<gml:coordinates>1,2, 4,5</gml:coordinates>', "GML coordinates tuple has more than srsDimension 2 ordinates"),
    ('<gml:coordinates>1 2,3</gml:coordinates>', "GML coordinates tuple has 1 ordinates but srsDimension is 2"),
    ('<gml:name>x</gml:name>', "GML LineString has no supported pos/posList/coordinates element"),
    ('<gml:pos>1 2 3 4</gml:pos><gml:pos>5 6</gml:pos>', "GML pos contains 2 positions; expected exactly one"),
])
def test_line_position_messages(tmp_path, body, message):
    text = f'<gml:LineString xmlns:gml="{GML}">{body}</gml:LineString>'
    kind = "unsupported input: " if "separators" in message else "invalid input: "
    assert error_of(tmp_path, "m.gml", text) == kind + message


def test_coordinates_tuples_and_several_pos_children(tmp_path):
    text = doc('<gml:LineString><gml:coordinates ts=" ">1,2 3,4</gml:coordinates></gml:LineString>'
               '<gml:LineString><gml:pos>5 6</gml:pos><gml:pos>7 8</gml:pos></gml:LineString>')
    _, paths = page(tmp_path, text)
    assert paths == geojson_paths(tmp_path, {"type": "MultiLineString", "coordinates": [[[1, 2], [3, 4]], [[5, 6], [7, 8]]]})


@pytest.mark.parametrize("body, message", [
    ("<gml:pos>1 2</gml:pos><gml:pos>3 4</gml:pos>", "GML Point must contain exactly one position"),
    ("<gml:name>p</gml:name>", "GML Point has no supported pos/posList/coordinates element"),
])
def test_point_messages(tmp_path, body, message):
    assert error_of(tmp_path, "m.gml", f'<gml:Point xmlns:gml="{GML}">{body}</gml:Point>') == "invalid input: " + message


def test_polygon_with_hole_in_both_gml_generations(tmp_path):
    outer = [[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]]
    hole = [[2, 2], [4, 2], [4, 4], [2, 2]]
    pos_list = lambda ring: " ".join(f"{x} {y}" for x, y in ring)
    coords = lambda ring: " ".join(f"{x},{y}" for x, y in ring)
    gml3 = (f'<gml:Polygon xmlns:gml="{GML32}"><gml:exterior><gml:LinearRing><gml:posList>{pos_list(outer)}</gml:posList>'
            f'</gml:LinearRing></gml:exterior><gml:interior><gml:LinearRing><gml:posList>{pos_list(hole)}</gml:posList>'
            '</gml:LinearRing></gml:interior></gml:Polygon>')
    gml2 = (f'<gml:Polygon xmlns:gml="{GML}"><gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>{coords(outer)}'
            '</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs><gml:innerBoundaryIs><gml:LinearRing>'
            f'<gml:coordinates>{coords(hole)}</gml:coordinates></gml:LinearRing></gml:innerBoundaryIs></gml:Polygon>')
    expected = geojson_paths(tmp_path, {"type": "Polygon", "coordinates": [outer, hole]})
    assert page(tmp_path, gml3)[1] == expected
    assert page(tmp_path, gml2)[1] == expected


def test_short_ring_alone_leaves_nothing_and_beside_a_point_is_noticed(tmp_path):
    short = '<gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>0 0 1 1</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>'
    assert error_of(tmp_path, "m.gml", doc(short)) == NOTHING
    report, paths = page(tmp_path, doc(short + '<gml:Point><gml:pos>1 2</gml:pos></gml:Point>'))
    assert report["warnings"] == [ALWAYS, NO_SRS, UNSUPPORTED, "GML" + PROJECTION]
    assert list(paths) == ["points"]


def test_multipoint_members_become_a_collection_of_points(tmp_path):
    text = (f'<gml:MultiPoint xmlns:gml="{GML}"><gml:pointMember><gml:Point><gml:pos>1 2</gml:pos></gml:Point></gml:pointMember>'
            '<gml:pointMember><gml:Point><gml:pos>3 4</gml:pos></gml:Point></gml:pointMember></gml:MultiPoint>')
    _, paths = page(tmp_path, text)
    assert paths == geojson_paths(tmp_path, {"type": "MultiPoint", "coordinates": [[1, 2], [3, 4]]})


def test_feature_collection_draws_features_but_not_its_envelope(tmp_path):
    text = (f'<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs" xmlns:gml="{GML}" xmlns:app="urn:app" '
            'xmlns:xlink="http://www.w3.org/1999/xlink">'
            '<gml:boundedBy><gml:Envelope><gml:lowerCorner>0 0</gml:lowerCorner><gml:upperCorner>50 50</gml:upperCorner></gml:Envelope></gml:boundedBy>'
            '<gml:featureMember><app:road gml:id="r1"><gml:name>Main</gml:name><app:geom>'
            '<gml:LineString srsName="CRS:84"><gml:posList>1 2 3 4</gml:posList></gml:LineString></app:geom>'
            '<app:link xlink:href="http://example.org/r1"/></app:road></gml:featureMember></wfs:FeatureCollection>')
    report, paths = page(tmp_path, text)
    assert paths == geojson_paths(tmp_path, {"type": "LineString", "coordinates": [[1, 2], [3, 4]]})
    assert report["warnings"] == [ALWAYS, PROPERTIES, XLINK, "GML" + PROJECTION]


def test_top_level_linear_ring_is_a_line(tmp_path):
    text = f'<gml:LinearRing xmlns:gml="{GML}"><gml:posList>0 0 1 0 1 1 0 0</gml:posList></gml:LinearRing>'
    _, paths = page(tmp_path, text)
    assert paths == geojson_paths(tmp_path, {"type": "LineString", "coordinates": [[0, 0], [1, 0], [1, 1], [0, 0]]})


def test_axis_labels_anywhere_on_the_way_fail(tmp_path):
    text = doc('<gml:pointMember axisLabels="lat lon"><gml:Point><gml:pos>1 2</gml:pos></gml:Point></gml:pointMember>')
    assert error_of(tmp_path, "m.gml", text) == (
        "unsupported input: GML axisLabels/uomLabels are not supported; use a recognized srsName alone")


def test_unsupported_kinds_and_foreign_elements(tmp_path):
    assert error_of(tmp_path, "m.gml", doc('<gml:Curve><gml:segments/></gml:Curve>')) == NOTHING
    text = doc('<gml:Surface/><gml:Point><gml:pos>1 2</gml:pos><x:extra xmlns:x="urn:x"/></gml:Point>')
    report, _ = page(tmp_path, text)
    assert report["warnings"] == [ALWAYS, NO_SRS, PROPERTIES, UNSUPPORTED, EXTENSION, "GML" + PROJECTION]


def test_geometry_nesting_limit(tmp_path):
    inner = '<gml:Point><gml:pos>1 2</gml:pos></gml:Point>'
    # A collection's members are one level below the member search, two below the collection.
    ok = f'<gml:MultiGeometry xmlns:gml="{GML}">' + "<gml:MultiGeometry>" * 15 + inner + "</gml:MultiGeometry>" * 16
    page(tmp_path, ok)
    deep = f'<gml:MultiGeometry xmlns:gml="{GML}">' + "<gml:MultiGeometry>" * 16 + inner + "</gml:MultiGeometry>" * 17
    assert error_of(tmp_path, "m.gml", deep) == "safety limit exceeded: GML geometry nesting limit exceeded"


def test_position_limit(tmp_path):
    numbers = " ".join(["1 2"] * 500001)
    text = f'<gml:LineString xmlns:gml="{GML}"><gml:posList>{numbers}</gml:posList></gml:LineString>'
    assert error_of(tmp_path, "m.gml", text) == "safety limit exceeded: GML exceeds 500000 positions"


def test_xml_faults_name_gml(tmp_path):
    assert error_of(tmp_path, "m.gml", f'<gml:Point xmlns:gml="{GML}"><gml:pos>1 2</gml:pos>').startswith(
        "invalid input: GML XML")
    assert "GML document type declarations are not supported" in error_of(
        tmp_path, "m.gml", f'<!DOCTYPE x [<!ENTITY a SYSTEM "a.ent">]><gml:Point xmlns:gml="{GML}"/>')


def two_points(srs, a, b):
    return doc(f'<gml:pointMember><gml:Point srsName="{srs}"><gml:pos>{a}</gml:pos></gml:Point></gml:pointMember>'
               f'<gml:pointMember><gml:Point srsName="{srs}"><gml:pos>{b}</gml:pos></gml:Point></gml:pointMember>')


@pytest.mark.parametrize("code, name", [(4258, "ETRS89"), (4269, "NAD83"), (4267, "NAD27"), (4283, "GDA94")])
@pytest.mark.parametrize("form", ["http://www.opengis.net/def/crs/EPSG/0/%d", "urn:ogc:def:crs:EPSG::%d",
                                  "EPSG:%d"])
def test_geographic_epsg_systems_draw_the_page_of_their_wgs84_twin(tmp_path, code, name, form):
    # Latitude first, as for EPSG:4326.
    report, paths = page(tmp_path, two_points(form % code, "52.5 13.4", "48.1 11.6"))
    _, twin = page(tmp_path, two_points(form % 4326, "52.5 13.4", "48.1 11.6"))
    assert paths == twin
    assert ("GML CRS EPSG:%d (%s) longitude/latitude is drawn as it is; no datum shift to WGS 84 was applied"
            % (code, name)) in report["warnings"]


def test_utm_grids_are_inverse_projected(tmp_path):
    # ETRS89 / UTM zone 33N, easting first: the same page as the longitude/latitude twin.
    from geospatial.shp_helpers import transverse_mercator
    a = transverse_mercator(13.4, 52.5, 6378137.0, 298.257222101, 15.0)
    b = transverse_mercator(11.6, 48.1, 6378137.0, 298.257222101, 15.0)
    report, paths = page(tmp_path, two_points("http://www.opengis.net/def/crs/EPSG/0/25833",
                                               "%r %r" % a, "%r %r" % b))
    _, twin = page(tmp_path, two_points("EPSG:4326", "52.5 13.4", "48.1 11.6"))
    from map_helpers import marker_points
    ours = [v for p in marker_points(paths["points"]) for v in p]
    theirs = [v for p in marker_points(twin["points"]) for v in p]
    assert len(ours) == len(theirs) and max(abs(x - y) for x, y in zip(ours, theirs)) < 1
    assert any(w.startswith("GML CRS EPSG:25833 (ETRS89 / UTM zone 33N) Transverse Mercator") for w in report["warnings"])


def test_the_british_national_grid_is_inverse_projected(tmp_path):
    # EPSG:27700, as GDAL writes GML from a shapefile in it: Airy 1830, origin 49N 2W.
    from geospatial.shp_helpers import transverse_mercator
    airy = dict(a=6377563.396, inv_f=299.3249646, lon0=-2.0, k0=0.9996012717, fe=400000.0, fn=-100000.0)
    origin = transverse_mercator(-2.0, 49.0, **airy)[1] - airy["fn"]  # the meridian arc to 49N
    def grid(lon, lat):
        x, y = transverse_mercator(lon, lat, **airy)
        return x, y - origin
    report, paths = page(tmp_path, two_points("urn:ogc:def:crs:EPSG::27700", "%r %r" % grid(-0.1, 51.5),
                                              "%r %r" % grid(-3.2, 55.9)))
    _, twin = page(tmp_path, two_points("EPSG:4326", "51.5 -0.1", "55.9 -3.2"))
    from map_helpers import marker_points
    ours = [v for p in marker_points(paths["points"]) for v in p]
    theirs = [v for p in marker_points(twin["points"]) for v in p]
    assert len(ours) == len(theirs) and max(abs(x - y) for x, y in zip(ours, theirs)) < 1
    assert any(w.startswith("GML CRS EPSG:27700 (OSGB36 / British National Grid) Transverse Mercator")
               for w in report["warnings"])


# Coordinates outside longitude and latitude: without an srsName nothing says what they are
# (projected metres, as in a UTM point file), and the message says so, naming GML; with an
# srsName of longitude/latitude they are simply out of bounds, in GML's name.
@pytest.mark.parametrize("attrs, message", [
    ("", "GML coordinates are not longitude/latitude, and no srsName says what they are"),
    (' srsName="EPSG:4326"', "GML longitude/latitude is outside WGS 84 bounds"),
])
def test_coordinates_outside_longitude_latitude_name_gml(tmp_path, attrs, message):
    # A UTM easting and northing in metres.
    error = error_of(tmp_path, "airports.gml", point("500000 4649776", attrs))
    assert message in error and "GeoJSON" not in error
