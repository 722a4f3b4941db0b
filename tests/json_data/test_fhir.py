"""FHIR JSON: resource rows of a single resource or a Bundle, and the omitted clinical data."""

import json

import pytest
from json_helpers import DASH, cells_after, convert, fails, same_cells  # noqa: F401


def test_single_resource(convert):
    c = convert(json.dumps({"resourceType": "Patient", "active": True}), "p.fhir.json")
    assert c.report["source_format"] == "fhir-json"
    t = c.texts()
    assert t[:6] == ["FHIR JSON", "Root: Patient", "Resources: 1", "Bundle type: " + DASH, "Declared total: " + DASH,
                     "Max profiles/resource: 0"]
    assert same_cells(cells_after(t, "Structure"),
                      ["Patient", DASH, DASH, "0", "1 fields \u00b7 " + DASH + " \u00b7 " + DASH +
                       " \u00b7 contained 0 \u00b7 ext 0"])


def test_bundle(convert):
    c = convert(json.dumps({"resourceType": "Bundle", "type": "collection", "total": 2, "entry": [
        {"resource": {"resourceType": "Patient", "id": "p1", "name": [{"family": "Secretname"}],
                      "meta": {"profile": ["a", "b"]}}},
        {"resource": {"resourceType": "patient", "id": "p2", "status": "",
                      "type": {"code": "final"}}}]}), "b.fhir.json")
    t = c.texts()
    assert t[1:6] == ["Root: Bundle", "Resources: 2", "Bundle type: collection", "Declared total: 2",
                      "Max profiles/resource: 2"]
    cells = cells_after(t, "Structure")
    assert cells[:4] == ["Patient", "p1", DASH, "2"] and cells[5:9] == ["patient", "p2", "", "0"]
    assert "Secretname" not in c.joined()


@pytest.mark.parametrize("entries, warning", [
    ([{}, {"fullUrl": "x"}, 5], "3 FHIR Bundle entries without a usable resource were omitted"),
    ([{}], "1 FHIR Bundle entry without a usable resource were omitted"),
])
def test_unusable_entries(convert, entries, warning):
    c = convert(json.dumps({"resourceType": "Bundle", "type": "batch", "entry": entries}), "b.fhir.json")
    assert "Resources: 1" in c.texts() and c.warnings[0] == warning


def test_status_type_code(convert):
    cells = cells_after(convert(json.dumps({"resourceType": "Observation", "id": "o",
                                            "type": {"code": "final"}}), "o.fhir.json").texts(), "Structure")
    assert cells[2] == "final"
    cells = cells_after(convert(json.dumps({"resourceType": "Observation", "type": "final"}), "o.fhir.json").texts(),
                        "Structure")
    assert cells[2] == DASH


def test_declared_total_zero(convert):
    t = convert(json.dumps({"resourceType": "Bundle", "type": "searchset", "total": 0}), "b.fhir.json").texts()
    assert "Declared total: 0" in t


@pytest.mark.parametrize("doc, message", [
    ({"resourceType": "Bundle"}, "FHIR resource 1 requires string type"),
    ({"resourceType": "Bundle", "type": "batch", "entry": [{"resource": {"resourceType": "A"}}, {},
                                                          {"resource": {"id": "x"}}]},
     "FHIR resource 3 requires string resourceType"),
    ({"resourceType": "Bundle", "type": "batch", "total": 2.0}, "total"),
    ({"resourceType": "Bundle", "type": "batch", "total": -1}, "total"),
    ({"resourceType": "patient"}, "patient"),
    ({"resourceType": "Patient", "id": 12345}, "id"),
    ({"resourceType": "Bundle", "type": "batch", "entry": [{"resource": 5}]},
     "FHIR Bundle entry 1 resource must be an object"),
    ({"resourceType": "Bundle", "type": "batch", "entry": {}}, "FHIR Bundle entry must be an array"),
])
def test_refusals(fails, doc, message):
    assert message in fails(json.dumps(doc), "p.fhir.json")


def test_bundle_with_trailing_space_is_a_plain_resource(convert):
    c = convert(json.dumps({"resourceType": "Bundle ", "entry": [{}]}), "b.fhir.json")
    assert "Bundle type: " + DASH in c.texts() and not c.warnings[0].endswith("were omitted")


def test_reader_refusals(fails):
    assert "invalid FHIR JSON: " in fails("\ufeff" + json.dumps({"resourceType": "Patient"}), "p.fhir.json")
    assert "FHIR JSON nesting exceeds 100 levels" in fails('{"a": "[[[[", "b": ' + "[" * 100 + "}", "p.fhir.json")
