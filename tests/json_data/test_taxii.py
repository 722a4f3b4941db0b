"""TAXII JSON: the six resource kinds, their rows and summary, and what is never shown."""

import json

import pytest
from json_helpers import DASH, cells_after, convert, fails, same_cells  # noqa: F401


def run(convert, doc):
    c = convert(json.dumps(doc), "r.taxii.json")
    assert c.report["source_format"] == "taxii-json"
    return c


def test_envelope_of_stix_objects(convert):
    c = run(convert, {"more": True, "next": None, "objects": [
        {"type": "indicator", "id": "indicator--1", "pattern": "[ipv4-addr:value = '10.0.0.1']",
         "spec_version": "2.1"},
        {"type": "malware", "id": "malware--2", "description": "evil"}]})
    t = c.texts()
    assert t[:6] == ["TAXII 2.1 JSON", "Resource: envelope", "ID: " + DASH, "Rows: 2", "More: true",
                     "Next page: present"]
    assert same_cells(cells_after(t, "Detail"), ["object", "indicator--1", DASH, DASH,
                                                 "object", "malware--2", DASH, DASH])
    assert "10.0.0.1" not in c.joined() and "evil" not in c.joined()
    assert c.warnings[0].startswith("TAXII URLs, descriptions")


def test_manifest_rows_prefer_version(convert):
    t = run(convert, {"objects": [
        {"id": "a--1", "date_added": "2024-01-01T00:00:00Z", "version": "2024-02-02T00:00:00Z",
         "media_type": "application/stix+json;version=2.1"},
        {"id": "a--2", "date_added": "2024-03-03T00:00:00Z"},
        {"id": "a--3", "date_added": "2024-03-03T00:00:00Z", "version": 7}]}).texts()
    assert "Resource: manifest" in t and "More: " + DASH in t and "Next page: " + DASH in t
    assert same_cells(cells_after(t, "Detail"), [
        "object", "a--1", "2024-02-02T00:00:00Z", "application/stix+json;version=2.1",
        "object", "a--2", "2024-03-03T00:00:00Z", DASH,
        "object", "a--3", DASH, DASH])


def test_one_plain_object_makes_an_envelope(convert):
    t = run(convert, {"objects": [{"id": "a--1", "date_added": "x"}, {"id": "b--2", "type": "tool"}],
                      "api_roots": ["https://x/"]}).texts()
    assert "Resource: envelope" in t


@pytest.mark.parametrize("doc, kind, cells", [
    ({"objects": []}, "envelope", ["envelope", DASH, "0 objects", DASH]),
    ({"title": "Root", "api_roots": ["https://a.example/r1/", "https://a.example/r2/", {}]}, "discovery",
     ["api-root", DASH, DASH, "URL omitted"] * 3),
    ({"id": "c1", "title": "Intel", "can_read": True, "media_types": ["x"]}, "collection",
     ["collection", "Intel", "read/write flags omitted", "media types omitted"]),
    ({"id": "s1", "status": "complete", "request_timestamp": "t", "total_count": 5, "success_count": "5"},
     "status", ["status", "complete", "total 5", "success \"5\" \u00b7 failure " + DASH]),
    ({"title": "API root", "description": "d", "versions": []}, "error",
     ["error", "API root", "code " + DASH, "description omitted"]),
    ({"title": "Bad", "code": 404.5}, "error", ["error", "Bad", "code 404.5", "description omitted"]),
])
def test_resource_kinds(convert, doc, kind, cells):
    c = run(convert, doc)
    t = c.texts()
    assert "Resource: " + kind in t and f"Rows: {len(cells) // 4}" in t
    assert same_cells(cells_after(t, "Detail"), cells)
    assert "a.example" not in c.joined()


def test_more_as_string_is_not_shown(convert):
    assert "More: " + DASH in run(convert, {"more": "true", "objects": []}).texts()


@pytest.mark.parametrize("text, message", [
    (json.dumps({"collections": []}), "resource was not recognized"),
    (json.dumps({"objects": {}}), "TAXII objects must be an array"),
    (json.dumps({"objects": [{"id": "a"}, 3]}), "TAXII object entry must be an object"),
    (json.dumps({"api_roots": "x"}), "TAXII api_roots must be an array"),
    (json.dumps({"objects": [{}] * 100001}), "TAXII objects exceed 100000"),
    (json.dumps([]), "TAXII JSON root must be an object"),
    ("\ufeff" + json.dumps({"objects": []}), "invalid TAXII JSON: "),
    ("[" * 101, "TAXII JSON nesting exceeds 100 levels"),
])
def test_refusals(fails, text, message):
    assert message in fails(text, "r.taxii.json")


def test_discovery_row_cap(fails):
    assert "TAXII rows exceed 200000" in fails(json.dumps({"api_roots": [0] * 200001}), "r.taxii.json")
