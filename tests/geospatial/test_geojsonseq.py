"""GeoJSON text sequences: RFC 8142 framing and newline-delimited files, the merge of their
records into one map, the notices, and every message of the sequence reader."""

import json

import pytest

from map_helpers import PROJECTION, error_of, map_page, marker_points

RS = b"\x1e"
COMPAT = "newline-delimited GeoJSON was read in compatibility mode; RFC 8142 uses RS-delimited records"
INVALID = "invalid input: invalid GeoJSON Text Sequence: "


def merged(n):
    return (f"{n} GeoJSON sequence record(s) were merged into one bounded map preview; feature properties and "
            "identifiers are omitted")


def point(x, y, **extra):
    return json.dumps({"type": "Point", "coordinates": [x, y], **extra}).encode()


def feature(geometry, **extra):
    return json.dumps({"type": "Feature", "geometry": geometry, **extra}).encode()


def rfc(*records):
    return b"".join(RS + r + b"\n" for r in records)


def test_rfc8142_records_merge_into_one_page(tmp_path):
    data = rfc(point(0, 0), feature({"type": "Point", "coordinates": [5, 5]}, properties={"a": 1}, id=3),
               json.dumps({"type": "FeatureCollection", "features": [
                   {"type": "Feature", "geometry": {"type": "Point", "coordinates": [9, 9]}}]}).encode())
    report, root, nodes = map_page(tmp_path, "s.geojsons", data)
    assert root.find("{http://www.w3.org/2000/svg}title").text == "GeoJSON Text Sequence Map Preview"
    assert root.find("{http://www.w3.org/2000/svg}desc").text == (
        "GeoJSON Text Sequence Map Preview map with 3 features, 3 geometries, and 3 positions")
    assert root.get("data-source-format") == "geojsonseq"
    assert list(nodes) == ["geojsonseq-points"]
    assert len(marker_points(nodes["geojsonseq-points"].get("d"))) == 3
    # Properties and ids are dropped by the reader, so the map raises no metadata notice.
    assert report["warnings"] == [merged(3), "GeoJSON Text Sequence" + PROJECTION]


def test_round_trip_rs_and_newline_delimited_give_the_same_page(tmp_path):
    records = [point(0, 0), point(3, 4), feature({"type": "LineString", "coordinates": [[0, 0], [1, 2]]})]
    _, _, a = map_page(tmp_path, "a.geojsons", rfc(*records))
    report, _, b = map_page(tmp_path, "b.geojsonl", b"\n".join(records) + b"\n")
    assert {k: v.get("d") for k, v in a.items()} == {k: v.get("d") for k, v in b.items()}
    assert report["warnings"] == [merged(3), COMPAT, "GeoJSON Text Sequence" + PROJECTION]


def test_crlf_records_and_blank_lines(tmp_path):
    report, _, _ = map_page(tmp_path, "c.geojsonl", b"\r\n  \n" + point(1, 1) + b"\r\n\t\n" + point(2, 2) + b"\r\n")
    assert report["warnings"][0] == merged(2)
    report, _, _ = map_page(tmp_path, "c.geojsons", RS + point(1, 1) + b"\r\n")
    assert report["warnings"][0] == merged(1)


def test_upper_case_extension_is_newline_delimited_and_a_dot_name_is_not(tmp_path):
    report, _, _ = map_page(tmp_path, "A.GEOJSONL", point(1, 1) + b"\n")
    assert COMPAT in report["warnings"]
    # ".geojsonl" has no extension: detection finds a sequence by its content and reads it
    # in RFC 8142 framing.
    report, _, _ = map_page(tmp_path, ".geojsonl", rfc(point(1, 1)))
    assert COMPAT not in report["warnings"]


def test_feature_with_null_or_missing_geometry_adds_a_feature(tmp_path):
    report, root, _ = map_page(tmp_path, "n.geojsons", rfc(point(1, 1), feature(None), b'{"type": "Feature"}'))
    assert root.find("{http://www.w3.org/2000/svg}desc").text.startswith(
        "GeoJSON Text Sequence Map Preview map with 3 features, 1 geometries")


@pytest.mark.parametrize("name, data, message", [
    ("a.geojsons", point(1, 1) + b"\n", INVALID + "RFC 8142 sequence must begin with an ASCII Record Separator (0x1E)"),
    ("a.geojsons", RS + point(1, 1), INVALID + "each RFC 8142 GeoJSON text must end with a line feed"),
    ("a.geojsons", RS + RS + point(1, 1) + b"\n", INVALID + "each RFC 8142 GeoJSON text must end with a line feed"),
    ("a.geojsons", rfc(point(1, 1)) + RS + b"\n",
     "safety limit exceeded: GeoJSON sequence record is empty or exceeds 8388608 bytes"),
    ("a.geojsonl", b"\n \r\n\t\n", INVALID + "newline-delimited GeoJSON contains no records"),
    ("a.geojsonl", RS + point(1, 1) + b"\n", INVALID + "newline-delimited GeoJSON cannot contain RFC 8142 Record Separators"),
    ("a.geojsonl", b"  " + RS + point(1, 1) + b"\n", INVALID + "invalid JSON sequence record: "),
    ("a.geojsons", rfc(b"[1, 2]"), INVALID + "each sequence record must be a GeoJSON object"),
    ("a.geojsons", rfc(b"7"), INVALID + "each sequence record must be a GeoJSON object"),
    ("a.geojsons", rfc(b'{"type": 1}'), INVALID + "GeoJSON sequence object is missing a string type"),
    ("a.geojsons", rfc(b'{"type": "Topology"}'), "unsupported input: GeoJSON Text Sequence record type 'Topology' is unsupported"),
    ("a.geojsons", rfc(b'{"type": "FeatureCollection"}'), INVALID + "GeoJSON FeatureCollection has no features array"),
    ("a.geojsons", rfc(b'{"type": "FeatureCollection", "features": [{"type": "Point", "coordinates": [1, 2]}]}'),
     INVALID + "GeoJSON FeatureCollection contains a non-Feature member"),
    ("a.geojsons", rfc(b'{"type": "FeatureCollection", "features": []}'),
     INVALID + "sequence contains no GeoJSON features or geometries"),
    ("a.geojsons", rfc(b"[" * 65 + b"]" * 65), "safety limit exceeded: GeoJSON JSON nesting exceeds 64"),
    ("a.geojsons", rfc(feature(None)), "invalid input: GeoJSON Text Sequence contains no renderable geometry positions"),
])
def test_errors(tmp_path, name, data, message):
    assert error_of(tmp_path, name, data).startswith(message)


def test_feature_limit_counts_features_of_one_collection(tmp_path):
    features = b",".join([b'{"type":"Feature","geometry":null}'] * 100001)
    data = rfc(b'{"type":"FeatureCollection","features":[' + features + b"]}")
    assert error_of(tmp_path, "f.geojsons", data) == (
        "safety limit exceeded: GeoJSON Text Sequence exceeds 100000 expanded features")


def test_record_limit(tmp_path):
    data = b"".join([b'{"type":"FeatureCollection","features":[]}\n'] * 100001)
    assert error_of(tmp_path, "r.geojsonl", data) == "safety limit exceeded: newline-delimited GeoJSON exceeds 100000 records"
    data = rfc(*[b'{"type":"FeatureCollection","features":[]}'] * 100001)
    assert error_of(tmp_path, "r.geojsons", data) == "safety limit exceeded: GeoJSON Text Sequence exceeds 100000 records"
