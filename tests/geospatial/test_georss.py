"""The GeoRSS reader end to end: GeoRSS Simple and GeoRSS-GML locations in RSS, Atom and RDF
feeds, the accepted roots, notices, messages and limits."""

import itertools

import pytest

from geospatial.xml_map_helpers import geojson_paths, paths_of
from map_helpers import PROJECTION, error_of, map_page

GEORSS = "http://www.georss.org/georss"
GML = "http://www.opengis.net/gml"
ALWAYS = "GeoRSS Simple coordinates are latitude/longitude in WGS 84 and are projected with Web Mercator"
PROPERTIES = "feed titles, descriptions, timestamps, and other non-geographic properties are not displayed"
LINKED = "RSS/Atom linked resources and enclosures are not fetched"
UNSUPPORTED = "GeoRSS curved or unsupported geometries such as circle were omitted"
EXTENSIONS = "unsupported GeoRSS extension elements were omitted"
GML_EXTRA = "GeoRSS GML extra coordinate ordinates were validated and omitted"
NOTHING = "invalid input: feed contains no supported GeoRSS Simple geometry"

_names = itertools.count()


def rss(items, marker=False):
    """An RSS 2.0 feed of the given items. Detection takes a feed for GeoRSS only when its head
    names a GeoRSS Simple element; `marker` puts such a name into a comment, for feeds whose
    locations alone would not (GML envelopes, circles)."""
    comment = "<!-- georss:point -->" if marker else ""
    return (f'<?xml version="1.0"?><rss version="2.0" xmlns:georss="{GEORSS}" xmlns:gml="{GML}"><channel>{comment}'
            + "".join(f"<item>{i}</item>" for i in items) + "</channel></rss>")


def page(tmp_path, text):
    report, _, nodes = map_page(tmp_path, "f%d.georss" % next(_names), text)
    return report, paths_of(nodes, "georss")


def fails(tmp_path, text):
    return error_of(tmp_path, "f%d.georss" % next(_names), text)


def test_rss_item_point(tmp_path):
    report, paths = page(tmp_path, rss(["<title>Owl</title><georss:point>45.256 -71.92</georss:point>"]))
    assert paths == geojson_paths(tmp_path, {"type": "Point", "coordinates": [-71.92, 45.256]})
    assert report["warnings"] == [ALWAYS, PROPERTIES, "GeoRSS" + PROJECTION]
    assert report["source_format"] == "georss"


@pytest.mark.parametrize("text", ["45.256,-71.92", "45.256, -71.92", "\n 45.256\t-71.92 "])
def test_pair_separators(tmp_path, text):
    _, paths = page(tmp_path, rss([f"<georss:point>{text}</georss:point>"]))
    assert paths == geojson_paths(tmp_path, {"type": "Point", "coordinates": [-71.92, 45.256]})


@pytest.mark.parametrize("element, text, message", [
    ("point", "45.256 -71.92 10", "GeoRSS Simple geometry must contain latitude/longitude pairs"),
    ("point", "45 -71 46 -72", "GeoRSS point must contain one latitude/longitude pair"),
    ("point", "", "GeoRSS point must contain one latitude/longitude pair"),
    ("point", "91 0", "GeoRSS coordinate is outside WGS 84 bounds"),
    ("point", "0 180.5", "GeoRSS coordinate is outside WGS 84 bounds"),
    ("point", "x 1", "GeoRSS coordinate is not numeric"),
    ("point", "1 inf", "GeoRSS coordinate is not finite"),
    ("line", "1 2", "GeoRSS line requires at least two positions"),
    ("polygon", "1 2 3 4", "GeoRSS polygon requires at least three positions"),
    ("box", "1 2 3", "GeoRSS box must contain south, west, north, and east"),
    ("box", "1 2 3 4 5", "GeoRSS box must contain south, west, north, and east"),
    ("box", "1 2 x", "GeoRSS coordinate is not numeric"),
    ("box", "43 -71 42 -69", "GeoRSS box south latitude exceeds north latitude"),
    ("box", "-91 0 0 0", "GeoRSS coordinate is outside WGS 84 bounds"),
])
def test_simple_geometry_messages(tmp_path, element, text, message):
    assert fails(tmp_path, rss([f"<georss:{element}>{text}</georss:{element}>"])) == "invalid input: " + message


def test_line_polygon_and_box(tmp_path):
    text = rss(["<georss:line>90 180 -90 -180</georss:line>",
                "<georss:polygon>0 0 0 10 10 10 10 0</georss:polygon>",
                "<georss:box>42.943 -71.032 43.039 -69.856</georss:box>"])
    report, paths = page(tmp_path, text)
    assert paths == geojson_paths(
        tmp_path,
        {"type": "LineString", "coordinates": [[180, 90], [-180, -90]]},
        {"type": "Polygon", "coordinates": [[[0, 0], [10, 0], [10, 10], [0, 10]]]},
        {"type": "Polygon", "coordinates": [[[-71.032, 42.943], [-69.856, 42.943], [-69.856, 43.039],
                                             [-71.032, 43.039], [-71.032, 42.943]]]})
    # The unclosed polygon is closed by the map and says so.
    assert "open GeoJSON polygon rings were closed for preview" in report["warnings"]


def test_roots(tmp_path):
    atom = (f'<feed xmlns="http://www.w3.org/2005/Atom" xmlns:georss="{GEORSS}"><entry><title>a</title>'
            '<link href="http://example.org/a"/><georss:point>1 2</georss:point></entry></feed>')
    report, _ = page(tmp_path, atom)
    assert report["warnings"] == [ALWAYS, PROPERTIES, LINKED, "GeoRSS" + PROJECTION]
    rdf = (f'<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/" '
           f'xmlns:georss="{GEORSS}"><item><georss:point>1 2</georss:point></item></rdf:RDF>')
    page(tmp_path, rdf)
    _, paths = page(tmp_path, f'<georss:point xmlns:georss="{GEORSS}">1 2</georss:point>')
    assert paths == geojson_paths(tmp_path, {"type": "Point", "coordinates": [2, 1]})
    root_message = "invalid input: GeoRSS root must be RSS, Atom, RDF, or a GeoRSS Simple geometry"
    assert fails(tmp_path, f'<rss xmlns="urn:x" xmlns:georss="{GEORSS}"><georss:point>1 2</georss:point></rss>') == root_message
    assert fails(tmp_path, f'<feed xmlns:georss="{GEORSS}"><georss:point>1 2</georss:point></feed>') == root_message


def test_circle_only_fails_and_beside_a_point_is_noticed(tmp_path):
    assert fails(tmp_path, rss(["<georss:circle>1 2 500</georss:circle>"], marker=True)) == NOTHING
    report, _ = page(tmp_path, rss(["<georss:circle>1 2 500</georss:circle>", "<georss:point>1 2</georss:point>"]))
    assert report["warnings"] == [ALWAYS, UNSUPPORTED, "GeoRSS" + PROJECTION]


def test_links_and_enclosures(tmp_path):
    report, _ = page(tmp_path, rss(['<enclosure url="http://example.org/a.mp3"/><georss:point>1 2</georss:point>']))
    assert LINKED in report["warnings"]
    # A stopping GeoRSS element is not examined for attributes.
    report, _ = page(tmp_path, rss(['<georss:point href="http://example.org">1 2</georss:point>']))
    assert report["warnings"] == [ALWAYS, "GeoRSS" + PROJECTION]
    report, _ = page(tmp_path, rss(['<georss:elev>30</georss:elev><georss:point>1 2</georss:point>']))
    assert report["warnings"] == [ALWAYS, PROPERTIES, "GeoRSS" + PROJECTION]


def test_where_reads_gml_latitude_first_unless_told_otherwise(tmp_path):
    text = rss(["<georss:where><gml:Point><gml:pos>45 -71</gml:pos></gml:Point></georss:where>",
                '<georss:where><gml:Point srsName="urn:ogc:def:crs:OGC:1.3:CRS84"><gml:pos>-71 46</gml:pos></gml:Point></georss:where>',
                "<georss:where><gml:Envelope><gml:lowerCorner>10 20</gml:lowerCorner><gml:upperCorner>30 40</gml:upperCorner></gml:Envelope></georss:where>"])
    report, paths = page(tmp_path, text)
    assert paths == geojson_paths(
        tmp_path,
        {"type": "Point", "coordinates": [-71, 45]}, {"type": "Point", "coordinates": [-71, 46]},
        {"type": "Polygon", "coordinates": [[[20, 10], [40, 10], [40, 30], [20, 30], [20, 10]]]})
    assert report["warnings"] == [ALWAYS, "GeoRSS" + PROJECTION]


@pytest.mark.parametrize("body, message", [
    ("<gml:Envelope><gml:lowerCorner>30 20</gml:lowerCorner><gml:upperCorner>10 40</gml:upperCorner></gml:Envelope>",
     "invalid input: GeoRSS GML envelope lower latitude exceeds upper latitude"),
    ("<gml:Envelope><gml:lowerCorner>10 20</gml:lowerCorner></gml:Envelope>",
     "invalid input: GeoRSS GML Envelope/Box must contain lower and upper corner positions"),
    ('<gml:Point srsName="EPSG:3857"><gml:pos>1 2</gml:pos></gml:Point>',
     "unsupported input: GML CRS 'EPSG:3857' cannot be projected without a coordinate transformation"),
])
def test_where_messages(tmp_path, body, message):
    assert fails(tmp_path, rss([f"<georss:where>{body}</georss:where>"], marker=True)) == message


def test_where_flags(tmp_path):
    assert fails(tmp_path, rss(["<georss:where><gml:Curve/></georss:where>"], marker=True)) == NOTHING
    text = rss(['<georss:where><gml:Point srsDimension="3"><gml:pos>1 2 3</gml:pos></gml:Point><x:y xmlns:x="urn:x"/></georss:where>',
                "<georss:where><gml:Curve/></georss:where>"])
    report, _ = page(tmp_path, text)
    assert report["warnings"] == [ALWAYS, UNSUPPORTED, EXTENSIONS, GML_EXTRA, "GeoRSS" + PROJECTION]


def test_position_limit_counts_boxes(tmp_path):
    # 100000 boxes of five positions each, then one point more.
    text = rss(["<georss:box>0 0 1 1</georss:box>" * 100000 + "<georss:point>1 2</georss:point>"])
    assert fails(tmp_path, text) == "safety limit exceeded: GeoRSS exceeds 500000 positions"


def test_detection_by_name_and_content(tmp_path):
    plain = f'<rss version="2.0" xmlns:georss="{GEORSS}"><channel><title>t</title></channel></rss>'
    # A .rss file without GeoRSS markers is a plain feed, read by the feed reader.
    source = tmp_path / "plain.rss"
    source.write_text(plain)
    from lanternquill import _native
    import json
    try:
        fmt = json.loads(_native._convert_json(str(source), str(tmp_path / "o1")))["source_format"]
    except ValueError as error:
        fmt = str(error)
    assert "georss" not in fmt
    report, _, _ = map_page(tmp_path, "located.rss", rss(["<georss:point>1 2</georss:point>"]))
    assert report["source_format"] == "georss"
