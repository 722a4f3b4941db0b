"""JSON Patch: operation rows, counters and the checks of each operation."""

import json

import pytest
from json_helpers import DASH, cells_after, convert, fails, same_cells  # noqa: F401


def test_rows_and_counters(convert):
    c = convert(json.dumps([
        {"op": "test", "path": "/a", "value": "secret-value", "from": "/t"},
        {"op": "remove", "path": "/b"},
        {"op": "add", "path": "/c", "value": None},
        {"op": "copy", "from": "/x", "path": "/y"},
        {"op": "replace", "path": "/[[[", "value": {"k": [1]}},
        {"op": "move", "from": "/m", "path": "/n"},
        {"op": "add", "path": "/d", "value": [1, 2]}]), "p.json-patch")
    assert c.report["source_format"] == "jsonpatch"
    t = c.texts()
    assert t[:8] == ["JSON Patch", "Operations: 7", "Add: 2", "Remove: 1", "Replace: 1", "Move: 1", "Copy: 1",
                     "Test: 1"]
    cells = cells_after(t, "Value type")
    assert same_cells(cells[:10], ["1", "test", "/a", "/t", "string", "2", "remove", "/b", DASH, DASH])
    assert same_cells(cells[10:20], ["3", "add", "/c", DASH, "null", "4", "copy", "/y", "/x", DASH])
    assert "secret-value" not in c.joined()
    assert c.warnings == [
        "JSON Patch value payloads are omitted; operations are never applied, JSON Pointers are not evaluated, "
        "and no target document or external resource is opened",
        "RFC 6902 operation order and target-document semantics remain inert metadata"]


def test_empty_patch(convert):
    t = convert("[]", "p.json-patch").texts()
    assert "Operations: 0" in t and "Test: 0" in t


@pytest.mark.parametrize("ops, message", [
    ([{"op": "add", "path": "/a"}], "JSON Patch add operation 1 requires value"),
    ([{"op": "remove", "path": "/a"}, {"op": "copy", "from": 3, "path": "/b"}], "JSON Patch copy operation 2 requires from"),
    ([{"op": "Add", "path": "/a", "value": 1}], "JSON Patch operation 1 has unsupported op Add"),
    ([{"op": 5, "path": "/a"}], "JSON Patch operation 1 requires op"),
    ([{"op": "remove"}], "JSON Patch operation 1 requires path"),
    ([{"op": "remove", "path": "/a"}, 7], "JSON Patch operation 2 must be an object"),
    ({"op": "add"}, "JSON Patch root must be an array"),
    ([0] * 200001, "JSON Patch operations exceed 200000"),
])
def test_refusals(fails, ops, message):
    assert message in fails(json.dumps(ops), "p.json-patch")


def test_nesting_prescan_counts_brackets_outside_strings(convert, fails):
    ok = '[{"op": "test", "path": "/\\"[[[", "value": ' + "[" * 98 + "]" * 98 + "}]"
    assert "Operations: 1" in convert(ok, "p.json-patch").texts()
    # 101 open brackets fail before the reader sees the text, valid or not.
    assert "JSON Patch nesting exceeds 100 levels" in fails("[" * 101 + "x", "p.json-patch")
