"""JSON:API documents: the member rules, one row per resource of data and included, the
special rows and the counts; attribute values never reach a page."""

import json

import pytest
from api_config_helpers import cells_after, same_cells

DASH = "\u2014"


def rows(c):
    return cells_after(c.texts(), "Relationships")


def conv(convert, doc):
    return convert(json.dumps(doc, indent=1), "d.jsonapi.json")


def test_compound_document(convert):
    doc = {"data": [{"type": "articles", "id": "1", "attributes": {"title": "Secret plan", "body": "x"},
                     "relationships": {"author": {"data": {"type": "people", "id": "9"}}},
                     "meta": {"status": "draft"}},
                    {"type": "articles", "lid": "tmp-1"}],
           "included": [{"type": "people", "id": "9", "attributes": {"name": "A"}, "meta": {"status": 3}}],
           "links": {"self": "https://api.example.org/articles"}, "jsonapi": {"version": "1.1"}}
    c = conv(convert, doc)
    assert c.report["source_format"] == "json-api"
    assert c.texts()[1:7] == ["Primary resources: 2", "Included resources: 1", "Relationships: 1",
                              "Attribute keys: 3", "Errors: 0", "Top-level links: 1"]
    assert same_cells(rows(c), ["primary", "articles/1", "draft", "2", "1", "primary", "articles/tmp-1", DASH, "0", "0",
                                "included", "people/9", DASH, "1", "0"]), rows(c)
    assert "Secret plan" not in c.joined() and "api.example.org" not in c.joined()


@pytest.mark.parametrize("doc, expected", [
    ({"data": None, "meta": {}}, ["primary", DASH, DASH, "0", "no primary resources"]),
    ({"data": []}, ["primary", DASH, DASH, "0", "no primary resources"]),
    ({"errors": [{}, {}, {}]}, ["errors", DASH, DASH, DASH, "3 error objects"]),
    ({"meta": {"total": 1}}, ["meta", DASH, DASH, DASH, "metadata omitted"]),
])
def test_special_rows(convert, doc, expected):
    assert same_cells(rows(conv(convert, doc)), expected)


@pytest.mark.parametrize("doc, message", [
    ({"data": [], "errors": [{}]}, "JSON:API data and errors members must not coexist"),
    ({"included": [], "meta": {}}, "JSON:API included requires a data member"),
    ({"data": None, "links": "x"}, "JSON:API top-level links must be an object"),
    ({"data": None, "jsonapi": []}, "JSON:API top-level jsonapi must be an object"),
    ({"data": 5}, "JSON:API data must be an object, array or null"),
    ({"data": [], "included": {}}, "JSON:API included must be an array"),
    ({"errors": {}}, "JSON:API errors must be an array"),
    ({"errors": []}, "JSON:API errors must not be empty"),
    ({"data": [1]}, "JSON:API primary resource must be an object"),
    ({"data": {"id": "1"}}, "JSON:API primary requires string type"),
    ({"data": {"type": "", "id": "1"}}, "JSON:API primary type must not be empty"),
    ({"data": {"type": "a", "id": 1, "lid": "x"}}, "JSON:API primary resource requires string id or lid"),
    ({"data": {"type": "a", "lid": ""}}, "JSON:API primary resource id/lid must not be empty"),
    ({"data": [], "included": [{"type": "a", "id": "1", "attributes": []}]}, "JSON:API included attributes must be an object"),
    ({"data": {"type": "a", "id": "1", "relationships": 1}}, "JSON:API primary relationships must be an object"),
    ({"jsonapi": {}}, "JSON:API requires data, errors, meta or an extension member"),
    ({}, "JSON:API requires data, errors, meta or an extension member"),
    ([], "JSON:API root must be an object"),
    ({"data": [{}] * 50001, "included": [{}] * 50000}, "JSON:API resources exceed 100000"),
])
def test_refusals(fails, doc, message):
    assert message in fails(json.dumps(doc), "d.jsonapi.json")
