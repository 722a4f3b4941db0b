"""CityJSON: object and geometry counts per type, level-of-detail breakdown and index checks."""

import json

import pytest
from json_helpers import DASH, cells_after, convert, fails, same_cells  # noqa: F401

LODS = "lod0 {} \u00b7 lod1 {} \u00b7 lod2 {} \u00b7 lod3 {} \u00b7 lod4 {} \u00b7 other {}"


def city(objects, **members):
    base = {"type": "CityJSON", "version": "2.0", "transform": {"scale": [0.001, 0.001, 0.001],
                                                                 "translate": [0, 0, 0]},
            "vertices": [[0, 0, 0], [1000, 0, 0], [0, 1000, 0]], "CityObjects": objects}
    base.update(members)
    return json.dumps(base)


def test_counts_and_warnings(convert):
    c = convert(city({
        "b1": {"type": "Building", "attributes": {"owner": "secret-owner"}, "geometry": [
            {"type": "Solid", "lod": "2", "boundaries": [[0, 1, 2]]},
            {"type": "MultiSurface", "lod": "2.2", "boundaries": [[0, 3]]},
            {"type": "MultiSurface", "lod": 2, "boundaries": {"x": 1}},
            {"type": "MultiSurface", "boundaries": [[1.0, -1]]}]},
        "r1": {"type": "Road"}}, metadata={"title": "t"}), "c.city.json")
    assert c.report["source_format"] == "cityjson"
    t = c.texts()
    assert t[1:10] == ["Version: 2.0", "Objects: 2", "Geometries: 4", "Vertices: 3", "Boundary arrays: 4",
                       "Referenced vertex indices: 4", "Transform: present", "Metadata: present", "Extensions: 0"]
    cells = cells_after(t, "LoD breakdown")
    assert cells[3] == "2 types" and cells[7] == LODS.format(0, 0, 1, 0, 0, 1) and cells[11] == LODS.format(
        0, 0, 0, 0, 0, 0)
    missing = "CityJSON CityObject 'b1' geometry has no lod string"
    # The converter's list keeps one warning per geometry; each page carries it once.
    assert c.warnings.count(missing) == 2
    assert c.report["pages"][0]["warnings"].count(missing) == 1
    assert "4 CityJSON boundary vertex index reference(s) were invalid and omitted from counts" in c.warnings
    assert "secret-owner" not in c.joined()


def test_empty_city(convert):
    t = convert(city({}, vertices=[]), "c.city.json").texts()
    assert "Objects: 0" in t
    assert same_cells(cells_after(t, "LoD breakdown"), ["CityJSON", "0", "0", "0 types"])


@pytest.mark.parametrize("text, message", [
    (city({}, transform=None), "CityJSON transform must be an object"),
    (city({}, transform={"scale": [1, 1, 1, 1], "translate": [0, 0, 0]}),
     "CityJSON transform scale must contain three numeric values"),
    (city({"b": {"type": "Building", "geometry": None}}), "CityJSON CityObject 'b' geometry must be an array"),
    (city({str(i): {"type": "X"} for i in range(100001)}), "100000"),
    ("\ufeff" + city({}), "invalid CityJSON: "),
])
def test_refusals(fails, text, message):
    assert message in fails(text, "c.city.json")


def test_sniffer(convert):
    assert convert(city({}), "x.json").report["source_format"] == "cityjson"
    assert convert(city({}, type="CityGML"), "x.json").report["source_format"] == "json"
