"""JSON Merge Patch: JSON Pointer rows in key order with their actions, the empty key kept as
its own segment, and the refusals."""

import json

import pytest
from api_config_helpers import cells_after, same_cells


def rows(c):
    return cells_after(c.texts(), "Depth")


def test_example(convert):
    c = convert(json.dumps({"title": "Hello", "author": {"familyName": None}, "tags": ["a"]}), "p.merge-patch.json")
    assert c.report["source_format"] == "jsonmergepatch"
    assert c.texts()[1:5] == ["Paths: 4", "Set/replace: 2", "Delete: 1", "Nested merge: 1"]
    assert same_cells(rows(c), ["/author", "merge", "object", "1", "/author/familyName", "delete", "null", "2",
                                "/tags", "set", "array", "1", "/title", "set", "string", "1"]), rows(c)
    assert "Hello" not in c.joined()


@pytest.mark.parametrize("text, expected", [
    ("{}", ["/", "(empty patch)", "object", "0"]),
    ("null", ["/", "set", "null", "1"]),
    ("[1,2]", ["/", "set", "array", "1"]),
    ('{"a/b": 1, "m~n": 2, "~1": 3}', ["/a~1b", "set", "number", "1", "/m~0n", "set", "number", "1",
                                      "/~01", "set", "number", "1"]),
    # The empty key is a segment of its own: its member "c" is "//c", not the root's "/c".
    ('{"": {"c": 1}, "c": 2}', ["/", "merge", "object", "1", "//c", "set", "number", "2", "/c", "set", "number", "1"]),
    ('{"a": {}, "b": {"c": {"d": true}}}', ["/a", "merge", "object", "1", "/b", "merge", "object", "1",
                                           "/b/c", "merge", "object", "2", "/b/c/d", "set", "boolean", "3"]),
])
def test_rows(convert, text, expected):
    assert same_cells(rows(convert(text, "p.mergepatch")), expected), rows(convert(text, "p.mergepatch"))


@pytest.mark.parametrize("text, message", [
    ("[" * 101 + "]" * 101, "JSON Merge Patch nesting exceeds 100 levels"),
    ("{a}", "invalid JSON Merge Patch: "),
    ("\ufeff{}", "invalid JSON Merge Patch: "),
])
def test_refusals(fails, text, message):
    assert message in fails(text, "p.mergepatch")


def test_brackets_in_strings_and_one_hundred_levels_pass(convert):
    assert rows(convert('{"a": "' + "[" * 300 + '"}', "p.mergepatch"))[0] == "/a"
    assert rows(convert("[" * 100 + "]" * 100, "p.mergepatch"))[1] == "set"


def test_row_cap(fails):
    doc = "{" + ",".join(f'"k{i}": 0' for i in range(200000)) + "}"
    assert "JSON Merge Patch paths exceed 200000" in fails(doc[:-1] + ', "z": 0}', "p.mergepatch")
