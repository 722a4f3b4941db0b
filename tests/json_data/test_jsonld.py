"""JSON-LD: statements of nodes, blank node labels, named graphs and context notes."""

import json

import pytest
from json_helpers import DASH, cells_after, convert, fails, same_cells  # noqa: F401


def statements(convert, doc, last="Object"):
    c = convert(json.dumps(doc), "d.jsonld")
    assert c.report["source_format"] == "jsonld"
    return c, cells_after(c.texts(), last)


def test_embedded_blank_node_keeps_its_label(convert):
    c, cells = statements(convert, {"@context": {"@vocab": "http://schema.org/"}, "@graph": [
        {"@id": "http://ex/a", "@type": ["Person", "Agent"], "name": "Ann", "knows": {"name": "Bob"}},
        {"v": [1, [2, 3]]}]})
    assert same_cells(cells, [
        "http://ex/a", "@type", "Person", "http://ex/a", "@type", "Agent",
        "_:b1", "name", "Bob", "http://ex/a", "knows", "_:b1", "http://ex/a", "name", "Ann",
        "_:b2", "v", "1", "_:b2", "v", ""])
    assert c.warnings == ["JSON-LD @context was retained as compact terms without namespace expansion (1)"]


def test_top_level_array_and_id_kinds(convert):
    _, cells = statements(convert, [{"p": 1}, {"q": "x"}, {"@id": 7, "r": True}, {"@id": ["a"], "s": None}])
    assert same_cells(cells, ["_:b1", "p", "1", "_:b2", "q", "x", "7", "r", "true", "_:b3", "s", "null"])


def test_named_graph_has_four_columns(convert):
    _, cells = statements(convert, [{"@id": "g1", "@graph": [{"@id": "n", "p": "v"}]}, {"@id": "m", "q": "w"}],
                          last="Graph")
    assert same_cells(cells, ["n", "p", "v", "g1", "m", "q", "w", ""])


def test_context_notes(convert):
    c, _ = statements(convert, {"@context": ["https://schema.org/", "http://x.example/ctx", {"@import": "y"}],
                                "@id": "a", "p": {"@value": "hello", "@language": "en"},
                                "l": {"@list": [1, {"@id": "z"}]}})
    assert c.warnings == ["1 JSON-LD @import directive(s) were not resolved",
                          "2 remote JSON-LD context reference(s) were not fetched",
                          "JSON-LD @context was retained as compact terms without namespace expansion (1)"]
    assert "hello @en" in c.texts() and "[1, z]" in c.texts()


@pytest.mark.parametrize("doc", [
    {"@context": {}, "@id": "x"},
    {"@context": {}, "@graph": []},
    True,
])
def test_no_statements(fails, doc):
    assert "JSON-LD input contains no renderable node statements" in fails(json.dumps(doc), "d.jsonld")


def test_caps(fails):
    # @type entries are statements that are not counted as visited values.
    assert "JSON-LD exceeds 200000 statements" in fails(json.dumps({"@id": "a", "@type": ["T"] * 200001}),
                                                        "d.jsonld")
    assert "JSON-LD contains more than 200000 values" in fails(json.dumps({"@id": "a", "p": list(range(200001))}),
                                                               "d.jsonld")
    assert "JSON-LD nesting exceeds 100 levels" in fails("[" * 101 + "]" * 101, "d.jsonld")
