"""The KML reader and KMZ packages end to end: Placemark geometry, tracks, the coordinates
grammar, notices, the accepted namespaces, package checks and the document selection."""

import io
import itertools
import zipfile

import pytest

from geospatial.xml_map_helpers import geojson_paths, paths_of
from map_helpers import PROJECTION, error_of, map_page

KML22 = "http://www.opengis.net/kml/2.2"
GX = "http://www.google.com/kml/ext/2.2"
NAMES = "KML placemark names, styles, ExtendedData, overlays, and model styling are not displayed"
LINKED = "KML linked resources, including NetworkLink targets, are not fetched"
UNSUPPORTED = "unsupported KML geometry such as Model or overlays was omitted"
EXTENSION = "KML extension elements outside the supported core and gx:Track subset were omitted"
TIMESTAMPS = "KML gx:Track timestamps and interpolation are not preserved"
PARTIAL = "KML tracks with empty or unmatched position tuples were partially omitted"
ALTITUDE = "KML altitude and elevation modes are not applied"
NOTHING = "invalid input: KML document contains no supported Placemark geometry"
KMZ_ONLY = "KMZ reads only the selected KML document; embedded images/models and other archive resources are omitted"
KMZ_FIRST = "KMZ has no root doc.kml; the first KML entry was selected"

_names = itertools.count()


def kml(body, ns=KML22):
    return f'<?xml version="1.0" encoding="UTF-8"?>\n<kml xmlns="{ns}" xmlns:gx="{GX}"><Document>{body}</Document></kml>'


def placemark(geometry):
    return f"<Placemark><name>p</name>{geometry}</Placemark>"


def point(coordinates):
    return f"<Point><coordinates>{coordinates}</coordinates></Point>"


def page(tmp_path, text, suffix="kml"):
    report, _, nodes = map_page(tmp_path, "d%d.%s" % (next(_names), suffix), text)
    return report, paths_of(nodes, suffix)


def fails(tmp_path, text, suffix="kml"):
    return error_of(tmp_path, "d%d.%s" % (next(_names), suffix), text)


def test_point_and_multipoint(tmp_path):
    report, paths = page(tmp_path, kml(placemark(point("1,2")) + placemark(point("1,2 3,4"))))
    assert paths == geojson_paths(tmp_path, {"type": "Point", "coordinates": [1, 2]},
                                  {"type": "MultiPoint", "coordinates": [[1, 2], [3, 4]]})
    assert report["warnings"] == [NAMES, "KML" + PROJECTION]
    assert report["source_format"] == "kml"


@pytest.mark.parametrize("coordinates, outcome", [
    ("1,2,3", ALTITUDE),
    ("1,2,3,x", ALTITUDE),
    ("\u00a01,2\t\n3,4\u2003", None),
    (".5,5.", None),
    ("1,2,", "invalid input: KML coordinate is not numeric"),
    ("1,2,x", "invalid input: KML coordinate is not numeric"),
    ("1,,2", "invalid input: KML coordinate is not numeric"),
    ("1", "invalid input: KML coordinate tuple needs longitude,latitude"),
    (".,1", "invalid input: KML coordinate is not numeric"),
    ("0x1,2", "invalid input: KML coordinate is not numeric"),
    ("nan,0", "invalid input: KML coordinate is not finite"),
    ("1e400,0", "invalid input: KML coordinate is not finite"),
    ("0,-inf", "invalid input: KML coordinate is not finite"),
])
def test_coordinates_grammar(tmp_path, coordinates, outcome):
    text = kml(placemark(point(coordinates)))
    if outcome is None or not outcome.startswith("invalid"):
        report, _ = page(tmp_path, text)
        assert (ALTITUDE in report["warnings"]) == (outcome == ALTITUDE)
    else:
        assert fails(tmp_path, text) == outcome


def test_empty_point_and_short_geometries(tmp_path):
    assert fails(tmp_path, kml(placemark("<Point><coordinates> </coordinates></Point>"))) == NOTHING
    short = (placemark("<LineString><coordinates>1,2</coordinates></LineString>")
             + placemark("<Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 1,1</coordinates></LinearRing></outerBoundaryIs></Polygon>")
             + placemark(point("5,6")))
    report, paths = page(tmp_path, kml(short))
    assert report["warnings"] == [NAMES, UNSUPPORTED, "KML" + PROJECTION]
    assert list(paths) == ["points"]


def test_polygon_rings_in_document_order(tmp_path):
    outer = "0,0 10,0 10,10 0,10 0,0"
    inner = "2,2 4,2 4,4 2,2"
    polygon = (f"<Polygon><extrude>1</extrude><innerBoundaryIs><LinearRing><coordinates>{inner}</coordinates></LinearRing></innerBoundaryIs>"
               f"<outerBoundaryIs><LinearRing><coordinates>{outer}</coordinates></LinearRing></outerBoundaryIs></Polygon>")
    _, paths = page(tmp_path, kml(placemark(polygon)))
    ring = lambda t: [[float(v) for v in p.split(",")] for p in t.split()]
    assert paths == geojson_paths(tmp_path, {"type": "Polygon", "coordinates": [ring(inner), ring(outer)]})


def test_several_geometries_and_multigeometry(tmp_path):
    text = kml(placemark(point("1,2") + "<LineString><coordinates>0,0 1,1</coordinates></LineString>")
               + placemark("<MultiGeometry>" + point("3,4") + "</MultiGeometry>"))
    _, paths = page(tmp_path, text)
    assert paths == geojson_paths(tmp_path, {"type": "GeometryCollection", "geometries": [
        {"type": "Point", "coordinates": [1, 2]}, {"type": "LineString", "coordinates": [[0, 0], [1, 1]]}]},
        {"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [3, 4]}]})


def test_tracks(tmp_path):
    track = ("<gx:Track><when>2020-01-01</when><when>2020-01-02</when><when>2020-01-03</when>"
             "<gx:coord>1 2 3</gx:coord><gx:coord>3 4</gx:coord></gx:Track>")
    report, paths = page(tmp_path, kml(placemark(track)))
    assert paths == geojson_paths(tmp_path, {"type": "LineString", "coordinates": [[1, 2], [3, 4]]})
    assert report["warnings"] == [NAMES, TIMESTAMPS, PARTIAL, ALTITUDE, "KML" + PROJECTION]
    multi = ("<gx:MultiTrack><gx:Track><gx:coord>0 0</gx:coord><gx:coord>1 1</gx:coord></gx:Track>"
             "<gx:Track><gx:coord>5</gx:coord><gx:coord>2 2</gx:coord><gx:coord>3 3</gx:coord></gx:Track></gx:MultiTrack>")
    _, paths = page(tmp_path, kml(placemark(multi)))
    assert paths == geojson_paths(tmp_path, {"type": "MultiLineString", "coordinates": [[[0, 0], [1, 1]], [[2, 2], [3, 3]]]})
    # One coord and no when: omitted, and unmatched.
    report, _ = page(tmp_path, kml(placemark("<gx:Track><gx:coord>1 2</gx:coord></gx:Track>") + placemark(point("0,0"))))
    assert report["warnings"] == [NAMES, UNSUPPORTED, PARTIAL, "KML" + PROJECTION]


def test_notices_for_links_models_and_extensions(tmp_path):
    text = kml('<NetworkLink><Link><href>http://example.org/x.kml</href></Link></NetworkLink>'
               '<Placemark><Model><Link><href>m.dae</href></Link></Model></Placemark>'
               '<gx:Tour/><x:meta xmlns:x="urn:x"/>'
               + placemark("<altitudeMode>absolute</altitudeMode>" + point("1,2") + "<gx:balloonVisibility>1</gx:balloonVisibility>"))
    report, _ = page(tmp_path, text)
    assert report["warnings"] == [NAMES, LINKED, UNSUPPORTED, EXTENSION, ALTITUDE, "KML" + PROJECTION]
    assert fails(tmp_path, kml('<NetworkLink><Link><href>http://example.org/x.kml</href></Link></NetworkLink>')) == NOTHING


def test_a_gx_element_outside_placemarks_adds_nothing(tmp_path):
    report, _ = page(tmp_path, kml("<gx:Tour><gx:Playlist/></gx:Tour>" + placemark(point("1,2"))))
    assert report["warnings"] == [NAMES, "KML" + PROJECTION]


@pytest.mark.parametrize("ns", ["http://earth.google.com/kml/2.0", "http://earth.google.com/kml/2.1",
                                "http://earth.google.com/kml/2.2"])
def test_older_kml_namespaces_are_read(tmp_path, ns):
    report, paths = page(tmp_path, kml(placemark(point("1,2")), ns=ns))
    assert paths == geojson_paths(tmp_path, {"type": "Point", "coordinates": [1, 2]})
    assert report["warnings"] == [NAMES, "KML" + PROJECTION]


@pytest.mark.parametrize("text", [
    '<kml><Placemark><Point><coordinates>1,2</coordinates></Point></Placemark></kml>',
    '<kml xmlns="http://example.org/kml"><Placemark><Point><coordinates>1,2</coordinates></Point></Placemark></kml>',
    f'<Document xmlns="{KML22}"><Placemark><Point><coordinates>1,2</coordinates></Point></Placemark></Document>',
])
def test_other_roots_are_refused(tmp_path, text):
    assert fails(tmp_path, text) == "invalid input: XML root is not in the KML 2.2 namespace"


def test_placemark_limit_counts_placemarks_without_geometry(tmp_path):
    assert fails(tmp_path, kml("<Placemark/>" * 100001)) == (
        "safety limit exceeded: KML contains more than 100000 Placemarks")


def test_tuple_limit(tmp_path):
    assert fails(tmp_path, kml(placemark(point(" ".join(["1,2"] * 500001))))) == (
        "safety limit exceeded: KML exceeds 500000 coordinate tuples")


def test_geometry_nesting_limit(tmp_path):
    ok = "<MultiGeometry>" * 16 + point("1,2") + "</MultiGeometry>" * 16
    page(tmp_path, kml(placemark(ok)))
    deep = "<MultiGeometry>" * 17 + point("1,2") + "</MultiGeometry>" * 17
    assert fails(tmp_path, kml(placemark(deep))) == "safety limit exceeded: KML geometry nesting limit exceeded"


# KMZ packages

def package(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buffer.getvalue()


DOC = kml(placemark(point("1,2")))
OTHER = kml(placemark(point("3,4")))


@pytest.mark.parametrize("entries, expected, notices", [
    ([("other.kml", OTHER), ("doc.kml", DOC)], [1, 2], [KMZ_ONLY]),
    ([("files/b.kml", OTHER), ("files/a.kml", DOC)], [3, 4], [KMZ_ONLY, KMZ_FIRST]),
    ([("files/x.KML", OTHER), ("DOC.KML", DOC)], [1, 2], [KMZ_ONLY]),
    ([("folder/doc.kml", OTHER), ("images/a.png", b"\x89PNG")], [3, 4], [KMZ_ONLY, KMZ_FIRST]),
    ([("maps.kml/", b""), ("./a/.../doc.kml", OTHER), ("doc.kml", DOC)], [1, 2], [KMZ_ONLY]),
])
def test_kmz_selection(tmp_path, entries, expected, notices):
    report, paths = page(tmp_path, package(entries), "kmz")
    assert paths == geojson_paths(tmp_path, {"type": "Point", "coordinates": expected})
    assert report["warnings"] == notices + [NAMES, "KML" + PROJECTION]
    assert report["source_format"] == "kmz"


@pytest.mark.parametrize("name", ["../x.kml", "/x.kml", "a\\x.kml", "a/../b.kml", "a/.."])
def test_kmz_unsafe_names_fail_anywhere(tmp_path, name):
    data = package([("doc.kml", DOC), (name, b"x")])
    assert fails(tmp_path, data, "kmz") == "invalid input: KMZ archive contains an unsafe part name"


@pytest.mark.filterwarnings("ignore:Duplicate name")
def test_kmz_package_checks(tmp_path):
    assert fails(tmp_path, package([("doc.kml", DOC), ("doc.kml", OTHER)]), "kmz") == (
        "invalid input: KMZ archive repeats entry 'doc.kml'")
    assert fails(tmp_path, package([("a.png", b"x")]), "kmz") == "invalid input: KMZ archive contains no KML document"
    assert fails(tmp_path, package([]), "kmz") == "invalid input: KMZ archive contains no KML document"
    assert fails(tmp_path, b"PK\x03\x04 not really a package", "kmz").startswith("invalid input: invalid KMZ archive: ")
    assert fails(tmp_path, package([("doc.kml", "<kml/>")]), "kmz") == (
        "invalid input: XML root is not in the KML 2.2 namespace")


def test_kmz_entry_count_is_checked_before_the_entries(tmp_path):
    data = package([(f"f{i}.png", b"") for i in range(10001)])
    assert fails(tmp_path, data, "kmz") == "safety limit exceeded: KMZ archive contains 10001 entries; maximum is 10000"


def patch_declared_size(data, name, size):
    """The package with the uncompressed size of `name` declared as `size` in both headers."""
    out = bytearray(data)
    raw = name.encode()
    for signature, size_at, name_len_at, name_at in ((b"PK\x03\x04", 22, 26, 30), (b"PK\x01\x02", 24, 28, 46)):
        at = out.find(signature)
        while at >= 0:
            n = int.from_bytes(out[at + name_len_at:at + name_len_at + 2], "little")
            if bytes(out[at + name_at:at + name_at + n]) == raw:
                out[at + size_at:at + size_at + 4] = size.to_bytes(4, "little")
            at = out.find(signature, at + 4)
    return bytes(out)


def test_kmz_declared_sizes(tmp_path):
    big = patch_declared_size(package([("doc.kml", DOC), ("image.png", b"x")]), "image.png", 33554433)
    assert fails(tmp_path, big, "kmz") == (
        "safety limit exceeded: KMZ entry 'image.png' is 33554433 bytes; maximum is 33554432")
    entries = [("doc.kml", DOC)] + [(f"i{i}.png", b"x") for i in range(5)]
    data = package(entries)
    for i in range(5):
        data = patch_declared_size(data, f"i{i}.png", 30000000)
    assert fails(tmp_path, data, "kmz") == "safety limit exceeded: KMZ expands beyond 134217728 bytes"
    short = patch_declared_size(package([("doc.kml", DOC)]), "doc.kml", len(DOC) + 10)
    assert fails(tmp_path, short, "kmz") == "invalid input: KMZ KML entry has an invalid expanded size"
    longer = patch_declared_size(package([("doc.kml", DOC)]), "doc.kml", len(DOC) - 10)
    assert fails(tmp_path, longer, "kmz") == "invalid input: KMZ KML entry has an invalid expanded size"


def test_kmz_encrypted_entry_fails_even_when_not_selected(tmp_path):
    data = bytearray(package([("doc.kml", DOC), ("secret.png", b"x")]))
    for signature, flags_at in ((b"PK\x03\x04", 6), (b"PK\x01\x02", 8)):
        at = data.rfind(signature)
        data[at + flags_at] |= 1
    assert fails(tmp_path, bytes(data), "kmz").startswith("ZIP error: ")
