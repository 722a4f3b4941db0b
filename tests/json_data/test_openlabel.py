"""OpenLABEL: the twelve collection rows, the metadata, and the refusals."""

import json

import pytest
from json_helpers import DASH, cells_after, convert, fails, same_cells  # noqa: F401

NAMES = ["objects", "actions", "events", "contexts", "relations", "frames", "frame_intervals", "tags", "ontologies",
         "resources", "coordinate_systems", "streams"]


def run(convert, body):
    c = convert(json.dumps({"openlabel": body}), "s.openlabel.json")
    assert c.report["source_format"] == "openlabel"
    t = c.texts()
    return c, t, cells_after(t, "Content")


def test_metadata_only(convert):
    _, t, cells = run(convert, {"metadata": {"schema_version": "1.0.0"}})
    assert t[1:6] == ["Schema version: 1.0.0", "Metadata fields: 1", "Collections: 0", "Object data entries: 0",
                      "Frame object-data entries: 0"]
    assert cells[0::3] == NAMES and cells[1::3] == ["0"] * 12


def test_frames_and_objects(convert):
    c, t, cells = run(convert, {
        "metadata": {"version": "0.9", "schema_version": 1},
        "objects": {"1": {"name": "pedestrian-secret", "object_data": {"bbox": [{"val": [1, 2, 3, 4]}]}}},
        "frames": {"0": {"objects": {"a": {}, "b": {}, "c": {}}}, "1": {"objects": {"a": {}, "b": {}, "c": {}, "d": {}}},
                   "2": {"objects": [1, 2, 3, 4, 5]}}})
    assert "Schema version: " + DASH in t and "Frame object-data entries: 12" in t and "Collections: 2" in t
    assert cells[1] == "1" and cells[16] == "3"
    assert "pedestrian-secret" not in c.joined()


def test_version_fallback(convert):
    _, t, _ = run(convert, {"metadata": {"version": "0.9"}})
    assert "Schema version: 0.9" in t


@pytest.mark.parametrize("body, message", [
    ({"objects": {}}, "collections"),
    ({"metadata": "x", "objects": {"1": {}}}, "OpenLABEL metadata must be an object"),
    ({"metadata": {}, "objects": []}, "OpenLABEL objects must be an object map"),
    ({"metadata": {}, "tags": {str(i): {} for i in range(100001)}}, "OpenLABEL tags entries exceed 100000"),
])
def test_refusals(fails, body, message):
    assert message in fails(json.dumps({"openlabel": body}), "s.openlabel.json")


def test_byte_order_mark_is_refused_by_the_reader(fails):
    assert "invalid" in fails("\ufeff" + json.dumps({"openlabel": {"metadata": {}}}), "s.openlabel.json")
