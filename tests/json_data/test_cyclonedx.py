"""CycloneDX: component rows from JSON and XML documents, counts and refusals."""

import json

import pytest
from json_helpers import DASH, cells_after, convert, fails, same_cells  # noqa: F401


def test_json_rows_in_document_order(convert):
    c = convert(json.dumps({"bomFormat": "CycloneDX", "specVersion": "1.5", "serialNumber": "urn:uuid:secret-serial",
                            "components": [
                                {"type": "library", "name": "first", "version": "1", "scope": "required",
                                 "purl": "pkg:npm/first@1", "hashes": [{"content": "deadbeef"}],
                                 "components": [{"type": "library", "name": "c1"}, {"type": "library", "name": "c2"}]},
                                {"type": "library", "name": "second", "version": 2}, {"type": "library"}],
                            "metadata": {"component": {"type": "application", "name": "app"}},
                            "dependencies": [{}, {}], "vulnerabilities": [{}], "services": [{}, {}, {}]}),
                "bom.json")
    assert c.report["source_format"] == "cyclonedx"
    t = c.texts()
    assert t[1:6] == ["Spec version: 1.5", "Components: 6", "Vulnerabilities: 1", "Dependencies: 2", "Services: 3"]
    assert same_cells(cells_after(t, "Scope"), [
        "library", "first", "1", "required", "library", "c1", DASH, DASH, "library", "c2", DASH, DASH,
        "library", "second", DASH, DASH, "library", "(unnamed component)", DASH, DASH,
        "application", "app", DASH, DASH])
    for hidden in ("secret-serial", "pkg:npm", "deadbeef"):
        assert hidden not in c.joined()


def test_json_without_spec_version_or_components(convert):
    t = convert(json.dumps({"bomFormat": "CycloneDX"}), "x.cdx.json").texts()
    assert "Spec version: unknown" in t and "Components: 0" in t
    assert same_cells(cells_after(t, "Scope"), ["(no components)", DASH, DASH, DASH])


XML = """<?xml version="1.0"?>
<bom xmlns="http://cyclonedx.org/schema/bom/1.4" serialNumber="urn:uuid:secret">
  <metadata><component type="application"><name>app</name></component></metadata>
  <components>
    <component type="library"><name> </name><version>1</version><scope>optional</scope></component>
  </components>
  <dependencies><dependency ref="a"><dependency ref="b"/></dependency>
    <dependency ref="c"><dependency ref="d"/></dependency></dependencies>
</bom>"""


def test_xml_rows(convert):
    c = convert(XML, "bom.xml")
    t = c.texts()
    assert t[1:6] == ["Spec version: 1.4", "Components: 2", "Vulnerabilities: 0", "Dependencies: 4", "Services: 0"]
    assert same_cells(cells_after(t, "Scope"), ["application", "app", DASH, DASH,
                                                "library", "(unnamed component)", "1", "optional"])


def test_xml_namespace_without_version(convert):
    t = convert(XML.replace("bom/1.4", "bom/"), "bom.xml").texts()
    assert "Spec version:" in t


@pytest.mark.parametrize("text, message", [
    (json.dumps({"bomFormat": "cyclonedx"}), "CycloneDX"),
    ("\ufeff" + json.dumps({"bomFormat": "CycloneDX"}), "CycloneDX"),
    ('{"bomFormat": "CycloneDX", "x": ' + "[" * 100 + "]" * 100 + "}", "CycloneDX JSON nesting exceeds 100 levels"),
    (json.dumps({"bomFormat": "CycloneDX", "components": [{}] * 200001}), "200000"),
])
def test_refusals(fails, text, message):
    assert message in fails(text, "bom.json")


def test_xml_size_cap(fails):
    big = XML.replace("</bom>", "<!--" + "x" * (40 << 20) + "--></bom>")
    assert "CycloneDX XML exceeds 33554432 bytes" in fails(big, "bom.xml")
