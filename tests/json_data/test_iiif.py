"""IIIF manifests: version 2 and 3 canvases, ranges, collections, labels and what is left out."""

import json

import pytest
from json_helpers import DASH, cells_after, convert, fails, same_cells  # noqa: F401

V3 = "http://iiif.io/api/presentation/3/context.json"
V2 = "http://iiif.io/api/presentation/2/context.json"


def canvas3(w, h):
    return {"type": "Canvas", "width": w, "height": h, "items": [{"type": "AnnotationPage", "items": [
        {"type": "Annotation", "motivation": "painting",
         "body": {"type": "Image", "id": "https://images.example/full.jpg"}}]}]}


def rows(convert, doc, name="m.iiif.json"):
    c = convert(json.dumps(doc), name)
    assert c.report["source_format"] == "iiif"
    t = c.texts()
    return c, t, cells_after(t, "Detail")


def test_version_3_manifest(convert):
    c, t, cells = rows(convert, {"@context": V3, "type": "Manifest", "label": {"en": ["Book"]},
                                 "items": [canvas3(1000, 1500), canvas3(1000, 1500)]})
    assert t[1:9] == ["Presentation API: 3", "Resource type: Manifest", "Label: Book", "Canvases: 2",
                      "Painted images: 2", "Annotations: 2", "Ranges: 0", "Metadata entries: 0"]
    assert same_cells(cells, ["Canvas", "1", DASH, "1000\u00d71500, images 1, annotations 1",
                              "Canvas", "2", DASH, "1000\u00d71500, images 1, annotations 1"])
    assert "images.example" not in c.joined()


def test_version_2_sequences_number_from_one(convert):
    canvas = {"@type": "sc:Canvas", "width": 10, "height": 20, "images": [{"resource": {"@id": "x"}}]}
    _, t, cells = rows(convert, {"@context": V2, "@type": "sc:Manifest", "label": "L",
                                 "sequences": [{"canvases": [canvas] * 3}, {"canvases": [canvas]}]})
    assert "Painted images: 4" in t and "Annotations: 4" in t
    assert cells[1::4] == ["1", "2", "3", "1"] and cells[3] == "10\u00d720, images 1"


@pytest.mark.parametrize("label, shown", [
    ("see https://x.example/", "[URL omitted]"),
    (["A", "", "B"], "A / B"),
    ([{"@value": "Title", "@language": "en"}], "en"),
    ({"de": ["Buch"], "en": ["Book"]}, "Buch"),
])
def test_labels(convert, label, shown):
    _, t, _ = rows(convert, {"@context": V3, "type": "Manifest", "label": label})
    assert "Label: " + shown in t


def test_ranges_before_canvases_and_placeholder(convert):
    _, t, cells = rows(convert, {"@context": V3, "type": "Manifest", "label": "",
                                 "structures": ["r", {"label": "Part"}], "items": [canvas3(1200.5, -5)]})
    assert "Label: " + DASH in t and "Ranges: 2" in t
    assert same_cells(cells, ["Range", "1", DASH, "range structure", "Range", "2", "Part", "range structure",
                              "Canvas", "1", DASH, "0\u00d70, images 1, annotations 1"])
    _, t, cells = rows(convert, {"@context": V3, "type": 5})
    assert "Resource type: Manifest" in t and "Canvases: 0" in t
    assert same_cells(cells, ["Manifest", DASH, DASH, "no embedded Canvas items"])


def test_collection(convert):
    _, t, cells = rows(convert, {"@context": V3, "type": "Collection", "items": [
        {"type": "Manifest", "id": "https://a/1"}, {"type": "Manifest"}, {"type": "Manifest"}]})
    assert "Canvases: 0" in t and cells[3::4] == ["referenced item omitted"] * 3


@pytest.mark.parametrize("text, message", [
    (json.dumps({"type": "Canvas"}), "IIIF resource type 'Canvas' is unsupported"),
    (json.dumps({"type": "manifest"}), "IIIF resource type 'manifest' is unsupported"),
    ('{"type": "Manifest", "x": ' + "[" * 101 + "1" + "]" * 101 + "}", "IIIF JSON depth exceeds 100"),
])
def test_refusals(fails, text, message):
    assert message in fails(text, "m.iiif.json")


def test_deep_empty_arrays_pass(convert):
    rows(convert, json.loads('{"type": "Manifest", "x": ' + "[" * 100 + "]" * 100 + "}"))
