"""The GPX reader end to end: waypoints, routes and tracks in document order, GPX 1.1 and 1.0,
point attributes and bounds, notices, messages and limits."""

import itertools

import pytest

from geospatial.xml_map_helpers import geojson_paths, paths_of
from map_helpers import PROJECTION, error_of, map_page

GPX11 = "http://www.topografix.com/GPX/1/1"
GPX10 = "http://www.topografix.com/GPX/1/0"
ALWAYS = ("GPX WGS 84 latitude/longitude is projected with Web Mercator; route and track order is preserved, "
          "but distance and elevation are not measured")
METADATA = "GPX names, descriptions, symbols, timestamps, and other metadata are not displayed"
ELEVATION = "GPX elevation values are not applied"
LINKED = "GPX linked resources are not fetched"
EXTENSION = "GPX extension data is omitted"
EMPTY = "empty or unsupported GPX route/track elements were omitted"
NOTHING = "invalid input: GPX document contains no waypoint, route, or track geometry"

_names = itertools.count()


def gpx(body, ns=GPX11, version="1.1"):
    return f'<?xml version="1.0"?>\n<gpx xmlns="{ns}" version="{version}" creator="test">{body}</gpx>'


def pt(name, lat, lon, inner=""):
    return f'<{name} lat="{lat}" lon="{lon}">{inner}</{name}>'


def page(tmp_path, text):
    report, _, nodes = map_page(tmp_path, "t%d.gpx" % next(_names), text)
    return report, paths_of(nodes, "gpx")


def fails(tmp_path, text):
    return error_of(tmp_path, "t%d.gpx" % next(_names), text)


def test_features_in_document_order(tmp_path):
    text = gpx("<trk><trkseg>" + pt("trkpt", 1, 2) + pt("trkpt", 3, 4) + "</trkseg></trk>"
               + pt("wpt", 5, 6) + "<rte>" + pt("rtept", 7, 8) + pt("rtept", 9, 10) + "</rte>")
    report, paths = page(tmp_path, text)
    assert paths == geojson_paths(tmp_path, {"type": "LineString", "coordinates": [[2, 1], [4, 3]]},
                                  {"type": "Point", "coordinates": [6, 5]},
                                  {"type": "LineString", "coordinates": [[8, 7], [10, 9]]})
    assert report["warnings"] == [ALWAYS, "GPX" + PROJECTION]
    assert report["source_format"] == "gpx"


def test_routes_and_segments_of_one_point_and_none(tmp_path):
    report, paths = page(tmp_path, gpx("<rte>" + pt("rtept", 1, 2) + "</rte><rte><name>empty</name></rte>"))
    assert paths == geojson_paths(tmp_path, {"type": "Point", "coordinates": [2, 1]})
    assert report["warnings"] == [ALWAYS, METADATA, EMPTY, "GPX" + PROJECTION]
    two = gpx("<trk><trkseg>" + pt("trkpt", 0, 0) + pt("trkpt", 1, 1) + "</trkseg><trkseg/><trkseg>"
              + pt("trkpt", 2, 2) + pt("trkpt", 3, 3) + "</trkseg></trk>")
    report, paths = page(tmp_path, two)
    assert paths == geojson_paths(tmp_path, {"type": "MultiLineString", "coordinates": [[[0, 0], [1, 1]], [[2, 2], [3, 3]]]})
    assert report["warnings"] == [ALWAYS, "GPX" + PROJECTION]
    report, _ = page(tmp_path, gpx("<trk><trkseg/></trk>" + pt("wpt", 0, 0)))
    assert report["warnings"] == [ALWAYS, EMPTY, "GPX" + PROJECTION]


@pytest.mark.parametrize("lat, lon", [(90, 180), (-90, -180), (0, 180), (45.5, -179.999)])
def test_bounds_accept_the_schema_range(tmp_path, lat, lon):
    _, paths = page(tmp_path, gpx(pt("wpt", lat, lon)))
    assert paths == geojson_paths(tmp_path, {"type": "Point", "coordinates": [lon, lat]})


@pytest.mark.parametrize("attrs, message", [
    ('lat="90.0001" lon="0"', "GPX latitude/longitude is outside WGS 84 bounds"),
    ('lat="0" lon="180.0001"', "GPX latitude/longitude is outside WGS 84 bounds"),
    ('lat="0" lon="-181"', "GPX latitude/longitude is outside WGS 84 bounds"),
    ('lat=" 45" lon="0"', "GPX point lat attribute is not numeric"),
    ('lat="45" lon="east"', "GPX point lon attribute is not numeric"),
    ('lat="NaN" lon="0"', "GPX point lat attribute is not finite"),
    ('lat="0" lon="-Infinity"', "GPX point lon attribute is not finite"),
    ('', "GPX point is missing its lat attribute"),
    ('lat="1"', "GPX point is missing its lon attribute"),
])
def test_point_attribute_messages(tmp_path, attrs, message):
    assert fails(tmp_path, gpx(f"<wpt {attrs}/>")) == "invalid input: " + message


def test_version_and_root(tmp_path):
    assert fails(tmp_path, f'<gpx xmlns="{GPX11}">' + pt("wpt", 1, 2) + "</gpx>") == (
        "invalid input: GPX root is missing its version attribute")
    assert fails(tmp_path, gpx(pt("wpt", 1, 2), version="2.0")) == (
        "unsupported input: GPX version 2.0 is not supported; only GPX 1.0 and 1.1 are supported")
    assert fails(tmp_path, '<gpx version="1.1"><wpt lat="1" lon="2"/></gpx>') == (
        "invalid input: XML root is not in the GPX 1.1 namespace")
    # The schema collapses white space in the version.
    page(tmp_path, gpx(pt("wpt", 1, 2), version=" 1.1\n"))


def test_gpx_1_0_track_converts(tmp_path):
    text = gpx('<name>Ride</name><author>me</author><email>a@example.org</email><url>http://example.org</url>'
               '<urlname>home</urlname><time>2020-01-01T00:00:00Z</time><keywords>k</keywords>'
               '<bounds minlat="0" minlon="0" maxlat="1" maxlon="1"/>'
               "<trk><trkseg>" + pt("trkpt", 1, 2, "<ele>10</ele><speed>3</speed>") + pt("trkpt", 3, 4)
               + '</trkseg></trk><x:ext xmlns:x="urn:x"/>', ns=GPX10, version="1.0")
    report, paths = page(tmp_path, text)
    assert paths == geojson_paths(tmp_path, {"type": "LineString", "coordinates": [[2, 1], [4, 3]]})
    assert report["warnings"] == [ALWAYS, METADATA, ELEVATION, LINKED, EXTENSION, "GPX" + PROJECTION]


def test_notices(tmp_path):
    text = gpx('<metadata><link href="http://example.org"><text>x</text></link></metadata>'
               + pt("wpt", 1, 2, "<ele>3</ele><name>n</name><extensions><x:y xmlns:x='urn:x'/></extensions>")
               + "<foo/>")
    report, _ = page(tmp_path, text)
    assert report["warnings"] == [ALWAYS, METADATA, ELEVATION, LINKED, EXTENSION, EMPTY, "GPX" + PROJECTION]
    assert fails(tmp_path, gpx("<metadata><name>x</name></metadata>")) == NOTHING
    assert fails(tmp_path, gpx("")) == NOTHING


def test_feature_limit_and_node_budget(tmp_path):
    assert fails(tmp_path, gpx('<wpt lat="1" lon="2"/>' * 100001)) == (
        "safety limit exceeded: GPX exceeds 100000 rendered waypoints/routes/track segments")
    # Every point is an element, so the tree's 200000 nodes bound the points before the
    # 500000-position limit could.
    assert fails(tmp_path, gpx("<rte>" + '<rtept lat="1" lon="2"/>' * 200000 + "</rte>")) == (
        "safety limit exceeded: GPX XML node/depth limit exceeded")
