"""Avro schemas and protocols: the walk's rows, counts and refusals."""

import json

import pytest
from json_helpers import DASH, cells_after, convert, fails, same_cells  # noqa: F401


def rows(convert, schema, name="s.avsc"):
    c = convert(json.dumps(schema), name)
    assert c.report["source_format"] == "avro"
    t = c.texts()
    return t, cells_after(t, "Type / detail")


def test_record_rows(convert):
    t, cells = rows(convert, {"type": "record", "name": "User", "doc": "secret doc", "fields": [
        {"name": "id", "type": "long"}, {"name": "tags", "type": {"type": "array", "items": "string"}}]})
    assert t[:4] == ["Apache Avro schema", "Root schema: User", "Named schemas: 1", "Fields: 2"]
    assert same_cells(cells, ["/", "record", "name User", "/fields/id", "field", "long",
                              "/fields/id/type", "reference", "long", "/fields/tags", "field", "array",
                              "/fields/tags/type", "array", "string", "/fields/tags/type/items", "reference", "string"])


def test_union_field(convert):
    _, cells = rows(convert, {"type": "record", "name": "R", "fields": [{"name": "n", "type": ["null", "string"]}]})
    assert same_cells(cells[3:], ["/fields/n", "field", "union(2)", "/fields/n/type", "union", "2 members",
                                  "/fields/n/type/0", "reference", "null", "/fields/n/type/1", "reference", "string"])


@pytest.mark.parametrize("schema, summary", [
    ([], ["Root union members: 0", "Named schemas: 0", "Fields: 0"]),
    ({"protocol": "P"}, ["Protocol: P", "Namespace: " + DASH, "Named schemas: 0", "Fields: 0", "Messages: 0",
                         "Declared types: 0"]),
])
def test_empty_documents(convert, schema, summary):
    t, cells = rows(convert, schema)
    assert t[1:1 + len(summary)] == summary
    assert same_cells(cells, ["/", "schema", "(no fields)"])


def test_protocol_types_and_fixed(convert):
    t, cells = rows(convert, {"protocol": "P", "namespace": "ns", "types": [
        {"type": "fixed", "name": "md5", "size": 0},
        {"type": "record", "name": "Q", "fields": [{"name": "a", "type": "int"}]}],
        "messages": {"send": {"request": [], "response": "null"}}})
    assert t[1:7] == ["Protocol: P", "Namespace: ns", "Named schemas: 2", "Fields: 1", "Messages: 1",
                      "Declared types: 2"]
    assert "name md5; 0 bytes" in cells and "/types/fields/a" in cells and "/messages/send" in cells


def test_long_path_is_cut(convert):
    _, cells = rows(convert, {"type": "record", "name": "R", "fields": [{"name": "f" * 600, "type": "int"}]})
    assert any(c.endswith("\u2026") and len(c) < 600 for c in cells)


@pytest.mark.parametrize("size", [-1, 16.0])
def test_fixed_size_must_be_unsigned(convert, size):
    # Refused for its shape, the schema is shown in the generic JSON view with the notice.
    result = convert(json.dumps({"type": "fixed", "name": "h", "size": size}), "s.avsc")
    assert result.report["source_format"] == "json"
    assert result.report["warnings"][0] == "not an Avro schema file; shown as JSON"


@pytest.mark.parametrize("text, message", [
    ("\ufeff" + json.dumps({"type": "record", "name": "R", "fields": []}), "invalid"),
    ("[" * 101 + "]" * 101, "Avro JSON nesting exceeds 100 levels"),
])
def test_refusals(fails, text, message):
    assert message in fails(text, "s.avsc")


def test_row_cap(convert, fails):
    # Each string union member is one row: 199999 members and the root row pass, one more fails.
    assert convert(json.dumps(["int"] * 200000), "s.avsc").report["source_format"] == "avro"
    assert "Avro schema rows exceed 200000" in fails(json.dumps(["int"] * 200001), "s.avsc")
