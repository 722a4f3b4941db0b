"""STIX JSON: object rows, relationship and reference counts, and the inert pattern."""

import json

import pytest
from json_helpers import DASH, cells_after, convert, fails, same_cells  # noqa: F401


def test_single_indicator(convert):
    c = convert(json.dumps({"type": "indicator", "spec_version": "2.1", "id": "indicator--1",
                            "created": "2024-01-01T00:00:00Z", "pattern": "[file:hashes.MD5 = 'deadbeef']",
                            "labels": "x"}), "i.stix.json")
    assert c.report["source_format"] == "stix-json"
    t = c.texts()
    assert t[:7] == ["STIX 2.1 JSON", "Objects: 1", "Relationships: 0", "Labels: 0", "Reference arrays: 0",
                     "Indicators: 1", "Root: indicator"]
    assert same_cells(cells_after(t, "Structure"), ["indicator", "indicator--1", "2024-01-01T00:00:00Z / " + DASH,
                                                    "0", "refs 0 \u00b7 properties omitted"])
    assert len(c.warnings) == 3 and c.warnings[0].startswith("STIX indicator pattern text")
    assert "deadbeef" not in c.joined()


def test_bundle_counts(convert):
    c = convert(json.dumps({"type": "bundle", "id": "bundle--1", "objects": [
        {"type": "relationship", "id": "relationship--1", "source_ref": "a--1", "target_ref": "b--2",
         "created_by_ref": "identity--1", "external_references": [{"url": "https://evil.example"}]},
        {"type": "report", "id": "report--1", "object_refs": ["a", "b", "c"], "created_by_ref": "x",
         "extra_refs": ["d"], "refs": "no", "labels": ["l1", "l2"]}]}), "b.stix")
    t = c.texts()
    assert t[1:7] == ["Objects: 2", "Relationships: 6", "Labels: 2", "Reference arrays: 8", "Indicators: 0",
                      "Root: bundle"]
    cells = cells_after(t, "Structure")
    assert cells[4] == "refs 3 \u00b7 properties omitted" and cells[9] == "refs 5 \u00b7 properties omitted"
    assert "evil.example" not in c.joined() and len(c.warnings) == 2


def test_cut_at_256_bytes(convert):
    cells = cells_after(convert(json.dumps({"type": "x" * 256, "id": "a--" + "\u00e9" * 200, "created": "c"}),
                                "o.stix.json").texts(), "Structure")
    assert cells[0].startswith("x") and cells[1].endswith("\u2026")


@pytest.mark.parametrize("text, message", [
    (json.dumps({"type": "bundle", "objects": []}), "STIX JSON contains no object rows"),
    (json.dumps({"type": "bundle", "objects": ["x"]}), "STIX object entry must be an object"),
    (json.dumps({"type": "bundle", "objects": [{"type": "tool", "id": ""}]}), "STIX id must not be empty"),
    (json.dumps({"type": "bundle", "objects": [{}] * 100001}), "STIX objects exceed 100000"),
    ("\ufeff" + json.dumps({"type": "bundle", "objects": []}), "invalid STIX JSON: "),
    ('{"type": "bundle", "objects": ' + "[" * 100 + "]" * 100 + "}", "STIX JSON nesting exceeds 100 levels"),
])
def test_refusals(fails, text, message):
    assert message in fails(text, "b.stix.json")


def test_sniffer(convert):
    bundle = {"type": "bundle", "id": "bundle--1", "objects": [{"type": "tool", "id": "tool--1"}]}
    assert convert(json.dumps(bundle), "x.json").report["source_format"] == "stix-json"
    assert convert(json.dumps({"type": "tool", "id": "tool-1", "created": "c"}), "x.json").report[
        "source_format"] == "json"
    assert convert(json.dumps({"type": "bundle", "objects": {}}), "x.json").report["source_format"] == "json"
